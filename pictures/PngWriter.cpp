#include "PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr size_t MessageSize = 256;
// What libpng and zlib take for one picture (about 200 KB: zlib's window,
// hash and buffers) comes from a block kept from one picture to the next,
// not from malloc: a frame every sweep allocated and freed it every sweep,
// and where the heap gave it back to the system each time, paid for its
// pages again. Anything beyond the block comes from malloc.
constexpr size_t KeptBytes = size_t{1} << 20;
constexpr size_t KeptAlignment = alignof(std::max_align_t);
alignas(std::max_align_t) unsigned char Kept[KeptBytes];
size_t KeptUsed = 0;   // from the start of the picture being encoded

extern "C" png_voidp TakeMemory(png_structp, png_alloc_size_t size)
{
    const size_t rounded = (size + KeptAlignment - 1) / KeptAlignment * KeptAlignment;
    if (rounded >= size && rounded <= KeptBytes - KeptUsed) {
        unsigned char* const block = Kept + KeptUsed;
        KeptUsed += rounded;
        return block;
    }
    return std::malloc(size);
}

extern "C" void GiveMemoryBack(png_structp, png_voidp block)
{
    const auto* const bytes = static_cast<const unsigned char*>(block);
    if (!(bytes >= Kept && bytes < Kept + KeptBytes))
        std::free(block);   // the kept block is all given back at the next picture
}

// Everything the libpng callbacks and the error path reach. Plain data only:
// libpng reports errors by longjmp to the setjmp in WriteImage, and that jump
// must pass no frame that holds an object with a destructor.
struct PngJob {
    png_structp png;
    png_infop info;
    std::vector<unsigned char>* bytes;
    unsigned char* row;
    int width;
    int height;
    int bitDepth;
    PngRowRepeats repeats;
    PngRowFiller fillRow;
    const void* context;
    char message[MessageSize];
};

extern "C" void OnPngError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, MessageSize, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp)
{
}

extern "C" void AppendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        job->bytes->insert(job->bytes->end(), data, data + length);
    } catch (...) {
        appended = false;
    }
    // Outside the handler: the jump must not leave an exception half-caught.
    if (!appended)
        png_error(png, "out of memory");
}

// libpng would fflush the io pointer as a FILE otherwise.
extern "C" void FlushNothing(png_structp)
{
}

void WriteRows(PngJob& job)
{
    for (int y = 0; y < job.height; ++y) {
        job.fillRow(y, job.row, job.context);
        png_write_row(job.png, job.row);
    }
}

// The libpng calls; false with job.message set on any error.
bool WriteImage(PngJob& job)
{
    KeptUsed = 0;
    job.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning, nullptr, TakeMemory,
                                        GiveMemoryBack);
    if (job.png == nullptr) {
        std::snprintf(job.message, MessageSize, "cannot set up the encoder");
        return false;
    }
    job.info = png_create_info_struct(job.png);
    if (job.info == nullptr) {
        png_destroy_write_struct(&job.png, nullptr);
        std::snprintf(job.message, MessageSize, "cannot set up the encoder");
        return false;
    }
    if (setjmp(png_jmpbuf(job.png))) {
        png_destroy_write_struct(&job.png, &job.info);
        return false;
    }
    png_set_write_fn(job.png, &job, AppendBytes, FlushNothing);
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height),
                 job.bitDepth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // What the lattice's pictures want, measured on lattices from random to
    // ordered at cells 1 to 16: zlib's run-length matching, with repeated
    // rows stored as their difference from the row above where that comes
    // out smaller (libpng chooses row by row). The files come out about the
    // default settings' size, in a third to a fifth of the time: the
    // default's search for long matches took longer than a sweep, at every
    // frame. Without repeats, the choice only costs time.
    png_set_filter(job.png, PNG_FILTER_TYPE_BASE,
                   job.repeats == PngRowRepeats::Yes ? PNG_FILTER_NONE | PNG_FILTER_UP : PNG_FILTER_NONE);
    png_set_compression_strategy(job.png, Z_RLE);
    png_write_info(job.png, job.info);
    WriteRows(job);
    png_write_end(job.png, job.info);
    png_destroy_write_struct(&job.png, &job.info);
    return true;
}
}  // namespace

bool EncodeGrayPng(int width, int height, int bitDepth, PngRowRepeats repeats, PngRowFiller fillRow,
                   const void* context, std::vector<unsigned char>& bytes, std::string& error)
{
    bytes.clear();
    if (width < 0 || height < 0 || bitDepth < 1 || bitDepth > 16) {
        error = "cannot encode PNG: bad image size or depth";
        return false;
    }
    std::vector<unsigned char> row((static_cast<size_t>(width) * static_cast<size_t>(bitDepth) + 7) / 8);
    PngJob job{};
    job.bytes = &bytes;
    job.row = row.data();
    job.width = width;
    job.height = height;
    job.bitDepth = bitDepth;
    job.repeats = repeats;
    job.fillRow = fillRow;
    job.context = context;
    if (!WriteImage(job)) {
        bytes.clear();
        error = std::string("cannot encode PNG: ") + job.message;
        return false;
    }
    return true;
}
