// Replays the kept inputs of a fuzz target, each file of the folders given:
// the seeds and every input that once made it fail. A failure aborts, as
// under the fuzzer; a folder that cannot be read fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }
    size_t cases = 0;
    for (int a = 1; a < argc; ++a) {
        DIR* folder = opendir(argv[a]);
        if (!folder) {
            std::perror(argv[a]);
            return 1;
        }
        std::vector<std::string> names;
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::ifstream in(std::string(argv[a]) + "/" + name, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::printf("%s\n", name.c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++cases;
        }
    }
    if (cases == 0) {
        std::fprintf(stderr, "no case to replay\n");
        return 1;
    }
    std::printf("%zu cases replayed\n", cases);
    return 0;
}
