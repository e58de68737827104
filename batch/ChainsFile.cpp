/*
 * Writes and reads the text files that carry the per-Start analyses of an ising-batch run, in one
 * format for a single point and another for a scan of points. Both are a first line of key=value
 * fields, one line for each Start held, and an end line with a CRC-32 of the bytes before it; a
 * scan also has a line ahead of the Starts of each point. Reading goes from bytes to lines to
 * fields to values, then compares the checksum, then the identity hash of the settings, and last
 * asks whether the numbers are ones the settings can give. The readers fill a local piece and move
 * it to the caller's once the last check has passed, so a refused file leaves the caller's piece
 * as it was. The writers and readers share the key tables and text helpers, and values are
 * accepted in one spelling, so a change to a helper changes which files can be read.
 */
#include "ChainsFile.h"

#include "BatchOptions.h"
#include "ChainResultText.h"
#include "ChainsFileRules.h"
#include "ModelSettings.h"
#include "IsingVersion.h"
#include "RunSettings.h"
#include "ShownText.h"
#include "StartDraws.h"

#include "RunControl.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* Magic = "ising-batch-chains";
constexpr const char* EndWord = "end";
constexpr const char* ChecksumKey = "crc32";
// Eight hex digits hold the 32 bits of the checksum; the readers require exactly this length on
// the end line.
constexpr int ChecksumDigits = 8;
constexpr size_t ReadChunkBytes = 64 * 1024;
constexpr const char* FormatKey = "format";
constexpr const char* FirstFormatKey = "version";   // what format 1's first line began with
constexpr long FirstFormat = 1;
constexpr int IdentityDigits = 16;
constexpr uint64_t FnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t FnvPrime = 0x100000001b3ULL;
// The first line's fields after the format, in their order; those of the
// ensemble's settings are Side ... Discard.
constexpr const char* const Keys[] = {"version", "size",  "temperature", "field",    "update", "seed", "start",
                                      "sweeps",  "discard", "ensemble",  "total", "first",  "starts"};
// Indexes into Keys and into the values SplitFields fills from it, so the two lists must keep the
// same order.
enum KeyIndex {
    Version,
    Side,
    Temperature,
    Field,
    Update,
    Seed,
    Start,
    Sweeps,
    Discard,
    Ensemble,
    Total,
    First,
    Starts,
    KeyCount
};
// This compares the counts alone: two names swapped in one list would still compile, and values
// would then be read under the wrong key.
static_assert(sizeof Keys / sizeof Keys[0] == KeyCount, "a key for every field of the first line");

// %a writes the binary value exactly, so strtod gives back the same double where a rounded decimal
// might not: 2.5 becomes 0x1.4p+1. The identities hash this text, so its form must not change.
std::string HexDouble(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// CRC-32 as eight lower-case hex digits, padded with zeros. The readers compare it as text, so the
// case and the padding count.
std::string Checksum(const char* data, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a uInt length: feed it in pieces that fit.
    for (size_t done = 0; done < size;) {
        // The running crc goes back in with the next piece, so the result is the same as for one
        // call over the whole data.
        const size_t piece = std::min<size_t>(size - done, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data + done), static_cast<uInt>(piece));
        done += piece;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc & 0xffffffffUL));
    return text;
}

// A count (ReadCountText) in minimum ... maximum, both at least 0.
bool ReadCount(const std::string& text, long minimum, long maximum, long& value)
{
    // The bounds are checked while still signed: a negative one would turn into a huge unsigned
    // number. An empty range (maximum below minimum) refuses the text, which ReadSettings relies
    // on. On failure value keeps what it had.
    unsigned long long read = 0;
    if (minimum < 0 || maximum < minimum ||
        !ReadCountText(text, static_cast<unsigned long long>(minimum), static_cast<unsigned long long>(maximum), read))
        return false;
    value = static_cast<long>(read);
    return true;
}

// A finite number as HexDouble writes it (0 without a sign).
bool ReadHexDouble(const std::string& text, double& value)
{
    // strtod would also take decimals, leading blanks, "inf" and "nan"; asking for the hex prefix
    // first rules those out.
    if (text.rfind("0x", 0) != 0 && text.rfind("-0x", 0) != 0)
        return false;
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    // Writing the number again and comparing leaves one spelling for each value, so equal settings
    // have equal text and equal identities. Adding 0.0 turns -0.0 into 0.0, so "-0x0p+0" is
    // written again as "0x0p+0", does not match and is refused.
    if (end != text.c_str() + text.size() || !std::isfinite(read) || HexDouble(read + 0.0) != text)
        return false;
    value = read;
    return true;
}

// A temperature as HexDouble writes it, finite and above 0.
bool ReadTemperature(const std::string& text, double& value)
{
    double read = 0.0;
    if (!ReadHexDouble(text, read) || !(read > 0.0))
        return false;
    value = read;
    return true;
}

// Matches the exact name against the rules listed in UpdateRules; rule is left alone if none fits.
bool ReadUpdateRule(const std::string& text, UpdateRule& rule)
{
    for (const UpdateRule candidate : UpdateRules)
        if (text == UpdateRuleName(candidate)) {
            rule = candidate;
            return true;
        }
    return false;
}

// The settings as the first line writes them, from size= to discard=.
std::string SettingsText(const EnsembleSettings& s)
{
    // EnsembleIdentity hashes this text, so another order, blank or number form gives the same
    // settings another identity, and files already written would be refused. The order must also
    // be that of Keys, since SplitFields takes the fields in sequence. A field of -0.0 is written
    // as 0, the form ReadHexDouble accepts.
    return std::string(Keys[Side]) + "=" + std::to_string(s.side) + " " + Keys[Temperature] + "=" +
           HexDouble(s.temperature) + " " + Keys[Field] + "=" + HexDouble(s.field + 0.0) + " " + Keys[Update] + "=" +
           UpdateRuleName(s.update) + " " + Keys[Seed] + "=" + std::to_string(s.seed) + " " + Keys[Start] + "=" +
           StartKindName(s.start) + " " + Keys[Sweeps] + "=" + std::to_string(s.sweeps) + " " + Keys[Discard] + "=" +
           (s.discardAuto ? std::string("auto") : std::to_string(s.discard));
}

// Padded to the full 16 digits of a 64-bit number, as the readers compare identities as text: 0x1f
// becomes 000000000000001f.
std::string IdentityText(uint64_t identity)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llx", IdentityDigits, static_cast<unsigned long long>(identity));
    return text;
}

// The format the first line names: format=N first, or format 1's first
// field; false if it is neither.
bool ReadFormat(const std::string& line, long& format, size_t& rest)
{
    // The caller must have checked that line begins with Magic and a blank; otherwise begin could
    // lie past the end of line, and compare would throw.
    const size_t begin = std::strlen(Magic) + 1;
    const std::string formatKey = std::string(FormatKey) + "=";
    if (line.compare(begin, formatKey.size(), formatKey) == 0) {
        const size_t end = line.find(' ', begin + formatKey.size());
        if (end == std::string::npos)
            return false;
        // rest is where the next field begins. In "ising-batch-chains format=3 version=..." begin
        // is 19, the number is at 26, the blank at 27, and rest becomes 28.
        rest = end + 1;
        return ReadCount(line.substr(begin + formatKey.size(), end - begin - formatKey.size()), 1, LONG_MAX, format);
    }
    const std::string firstKey = std::string(FirstFormatKey) + "=";
    if (line.compare(begin, firstKey.size(), firstKey) != 0)
        return false;
    // Here version= is itself the first field, so rest stays in front of it. Giving back the
    // number lets the caller name the format in its message.
    format = FirstFormat;
    rest = begin;
    return true;
}

// The next line of text from position, without its '\n'; false if there is
// none or it has no line end.
bool NextLine(const std::string& text, size_t& position, std::string& line)
{
    // On failure position and line stay as they were. After the last line position equals
    // text.size(), which is how the readers tell that nothing follows the end line.
    if (position >= text.size())
        return false;
    const size_t end = text.find('\n', position);
    if (end == std::string::npos)
        return false;
    line = text.substr(position, end - position);
    position = end + 1;
    return true;
}

// Fields key=value from position on, in the order of keys, one blank
// between, to the end of the line.
template <size_t Count>
bool SplitFields(const std::string& line, size_t position, const char* const (&keys)[Count], std::string (&values)[Count])
{
    // Values are cut out unchecked and may be empty. The last one takes the rest of the line, so
    // with "starts=5 x" it is "5 x", and the reader of that value has to refuse it.
    for (size_t k = 0; k < Count; ++k) {
        const std::string key = std::string(keys[k]) + "=";
        if (position > line.size() || line.compare(position, key.size(), key) != 0)
            return false;
        position += key.size();
        const size_t end = k + 1 < Count ? line.find(' ', position) : line.size();
        if (end == std::string::npos)
            return false;
        values[k] = line.substr(position, end - position);
        // Steps over the blank, or for the last field to one past the line's end. For "first=2
        // starts=5", 16 characters long, position goes to 8 and then to 17, which the final test
        // expects.
        position = end + 1;
    }
    return position == line.size() + 1;
}

// "auto", or a count below the sweeps.
bool ReadDiscard(const std::string& text, EnsembleSettings& s)
{
    // The sweeps must have been read before, as they bound the count: with 1 sweep just 0 is
    // accepted. With "auto" the count is set to 0, so settings read from the same text are equal.
    s.discardAuto = text == "auto";
    s.discard = 0;
    return s.discardAuto || ReadCount(text, 0, s.sweeps - 1, s.discard);
}

// Turns the first line's fields into settings and the range of Starts held, giving one common
// error for whatever is wrong. The reads are chained with && because later limits need earlier
// values: the discard needs the sweeps, the number of Starts needs the first one, and the total
// needs both along with the side.
bool ReadSettings(const std::string (&values)[KeyCount], ChainsPiece& piece, long& starts, std::string& error)
{
    EnsembleSettings& s = piece.settings;
    long seed = 0, side = 0;
    bool good = ReadCount(values[Side], MinLatticeSide, MaxLatticeSide, side) &&
                ReadTemperature(values[Temperature], s.temperature) && s.temperature >= MinTemperature &&
                ReadHexDouble(values[Field], s.field) &&
                ReadUpdateRule(values[Update], s.update) &&
                ReadCount(values[Seed], SmallestRunSeed, LargestRunSeed, seed);
    // Narrowing is harmless even after a failed read, since ReadCount stores a number just when it
    // is in range and side and seed begin at 0.
    s.side = static_cast<int>(side);
    s.seed = static_cast<int32_t>(seed);
    if (values[Start] == StartKindName(StartKind::Hot))
        s.start = StartKind::Hot;
    else if (values[Start] == StartKindName(StartKind::Cold))
        s.start = StartKind::Cold;
    else
        good = false;
    // The piece must lie within the total: with first 5 and starts 4 it holds Starts 5 to 8, so a
    // total below 8 is refused. The total may also not exceed DistinctStarts for these sweeps and
    // side; if that is below the piece's last Start, the range is empty and ReadCount refuses it.
    good = good && ReadCount(values[Sweeps], 1, MaxBatchSweeps, s.sweeps) &&
           ReadDiscard(values[Discard], s) &&
           ReadCount(values[First], 1, MaxBatchFirstStart, piece.firstStart) &&
           ReadCount(values[Starts], 1, std::min(MaxBatchStarts, MaxBatchFirstStart - piece.firstStart + 1), starts) &&
           ReadCount(values[Total], piece.firstStart + starts - 1, std::min(MaxBatchFirstStart, DistinctStarts(s.sweeps, s.side)),
                     piece.total);
    if (!good)
        error = "its first line does not name an ensemble that ising-batch makes";
    return good;
}

// "3 <ChainResultText>" for Start start.
bool ReadStartLine(const std::string& line, long start, ChainResult& chain)
{
    // The blank is part of what is compared, so the line of start 12 is not taken for that of
    // start 1.
    const std::string number = std::to_string(start) + " ";
    if (line.compare(0, number.size(), number) != 0)
        return false;
    const std::string text = line.substr(number.size());
    // Writing the result again must give the same text, so a second spelling of the same numbers
    // is refused, as in ReadHexDouble.
    return ReadChainResultText(text, chain) && ChainResultText(chain) == text;
}

// For a format other than the one expected. If it is the other of the two known here, the message
// says which kind was given and which was wanted; a further format gets the list of those that can
// be read.
std::string OtherFormat(long format)
{
    if (format == ScanChainsFormat || format == ChainsFormat)
        return "it is a chains file of format " + std::to_string(format) + ", " +
               (format == ScanChainsFormat ? "a scan's" : "a single point's") + ", where one of format " +
               std::to_string(format == ScanChainsFormat ? ChainsFormat : ScanChainsFormat) + " was read";
    return "it is a chains file of format " + std::to_string(format) + ", and this ising-batch (" + IsingVersion +
           ") reads formats " + std::to_string(ChainsFormat) + " and " + std::to_string(ScanChainsFormat) + " only";
}

// The scan's fields of the first line after the version, and of a point
// line after "point N ", in their order.
constexpr const char* const ScanKeys[] = {"update", "seed", "sweeps", "discard", "points", "total", "scan"};
// Indexes into ScanKeys, in its order. SplitFields takes keys and values of one common Count, so a
// list and an enum of different lengths do not compile together; the order is not checked.
enum ScanKeyIndex { ScanUpdate, ScanSeed, ScanSweeps, ScanDiscard, ScanPoints, ScanTotal, ScanIdentityKey, ScanKeyCount };
constexpr const char* const PointKeys[] = {"size", "temperature", "field", "start", "first", "starts"};
enum PointKeyIndex { PointSide, PointTemperature, PointField, PointStart, PointFirst, PointStarts, PointKeyCount };
constexpr const char* PointWord = "point";

// Accepts exactly the two names that StartKindName gives; kind is unchanged otherwise.
bool ReadStartKind(const std::string& text, StartKind& kind)
{
    for (const StartKind candidate : {StartKind::Hot, StartKind::Cold})
        if (text == StartKindName(candidate)) {
            kind = candidate;
            return true;
        }
    return false;
}

// The fields from update= to total=, used both in the file's first line and in the text that is
// hashed. The seed can be left out for ScanPlanText.
std::string ScanSharedText(const ScanChainsPiece& s, bool withSeed)
{
    std::string text = std::string(ScanKeys[ScanUpdate]) + "=" + UpdateRuleName(s.update);
    if (withSeed)
        text += std::string(" ") + ScanKeys[ScanSeed] + "=" + std::to_string(s.seed);
    return text + " " + ScanKeys[ScanSweeps] + "=" + std::to_string(s.sweeps) + " " + ScanKeys[ScanDiscard] + "=" +
           (s.discardAuto ? std::string("auto") : std::to_string(s.discard)) + " " + ScanKeys[ScanPoints] + "=" +
           std::to_string(s.points.size()) + " " + ScanKeys[ScanTotal] + "=" + std::to_string(s.total);
}

// A point's fields from size= to start=.
std::string PointSettingsText(const ScanPointChains& p)
{
    // This goes into the scan's identity as well as into the point lines, so its form is bound to
    // files already written. As in SettingsText, -0.0 is written as 0.
    return std::string(PointKeys[PointSide]) + "=" + std::to_string(p.side) + " " + PointKeys[PointTemperature] + "=" +
           HexDouble(p.temperature) + " " + PointKeys[PointField] + "=" + HexDouble(p.field + 0.0) + " " +
           PointKeys[PointStart] + "=" + StartKindName(p.start);
}

// The shared fields and then the points in their order, without which Starts are held. Pieces of
// one scan with different Starts therefore have the same text, while a different total or order of
// points changes it.
std::string PlanText(const ScanChainsPiece& piece, bool withSeed)
{
    std::string text = ScanSharedText(piece, withSeed);
    for (const ScanPointChains& p : piece.points)
        text += " " + PointSettingsText(p);
    return text;
}

// The 64-bit FNV-1a hash: xor with the byte, then multiply, wrapping modulo 2 to the 64th. The
// cast to unsigned char gives the same hash whether or not the platform's char is signed.
uint64_t Fnv(const std::string& text)
{
    uint64_t hash = FnvOffsetBasis;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= FnvPrime;
    }
    return hash;
}

// The distinct values in the order they first come.
template <typename T>
std::vector<T> FirstSeen(const std::vector<T>& values)
{
    // Keeping the order of first appearance matters: ScanShapeFault takes it as the order of the
    // table's axes.
    std::vector<T> seen;
    for (const T& v : values)
        if (std::find(seen.begin(), seen.end(), v) == seen.end())
            seen.push_back(v);
    return seen;
}

// Empty if the points are a scan that ising-batch makes, else what is not.
std::string ScanShapeFault(const ScanChainsPiece& piece)
{
    std::vector<int> sides;
    std::vector<double> temperatures, fields;
    for (const ScanPointChains& p : piece.points) {
        sides.push_back(p.side);
        temperatures.push_back(p.temperature);
        fields.push_back(p.field);
    }
    sides = FirstSeen(sides);
    temperatures = FirstSeen(temperatures);
    fields = FirstSeen(fields);
    if (temperatures.size() > 1 && fields.size() > 1)
        return "its points scan both the temperature and the field";
    const size_t t = temperatures.size(), f = fields.size();
    // Must come before the loop below: once the product matches the number of points, k / (t * f)
    // stays within sides.
    if (sides.size() * t * f != piece.points.size())
        return "its points are not every side with every temperature and field";
    for (size_t k = 0; k < piece.points.size(); ++k) {
        const ScanPointChains& p = piece.points[k];
        // The table runs over sizes outermost, then temperatures, then fields. With 2 sizes, 3
        // temperatures and 1 field, k = 4 must have side 4 / 3 = 1, temperature 4 % 3 = 1 and
        // field 0, counted from 0: the second size at the second temperature.
        if (p.side != sides[k / (t * f)] || p.temperature != temperatures[(k / f) % t] || p.field != fields[k % f])
            return "point " + std::to_string(k + 1) + " is out of the table's order";
        if (IsClusterRule(piece.update) && p.field != 0.0)
            return "point " + std::to_string(k + 1) + " has a field, which update " + UpdateRuleName(piece.update) +
                   " takes none of";
    }
    // Looks for one choice that gives the start kind of all the points together. The kinds may
    // differ between points, but just in the way a single choice makes them differ with
    // temperature.
    for (const StartChoice choice : {StartChoice::Hot, StartChoice::Cold, StartChoice::Auto}) {
        bool all = true;
        for (const ScanPointChains& p : piece.points)
            all = all && StartKindAt(choice, p.temperature) == p.start;
        if (all)
            return "";
    }
    return "its points' start kinds are those of no --start";
}

// "point 3 size=... starts=2" as line; false if it is not point number's.
bool ReadPointLine(const std::string& line, size_t number, ScanPointChains& point, long& starts, long total)
{
    // On failure point may be partly filled, so the caller must drop it. The Starts must end at or
    // before total: with total 10 and first 8 there can be at most 3, namely 8, 9 and 10.
    const std::string head = std::string(PointWord) + " " + std::to_string(number) + " ";
    std::string values[PointKeyCount];
    long side = 0;
    if (line.compare(0, head.size(), head) != 0 || !SplitFields(line, head.size(), PointKeys, values) ||
        !ReadCount(values[PointSide], MinLatticeSide, MaxLatticeSide, side) ||
        !ReadTemperature(values[PointTemperature], point.temperature) || point.temperature < MinTemperature ||
        !ReadHexDouble(values[PointField], point.field) || !ReadStartKind(values[PointStart], point.start) ||
        !ReadCount(values[PointFirst], 1, total, point.firstStart) ||
        !ReadCount(values[PointStarts], 0, total - point.firstStart + 1, starts))
        return false;
    point.side = static_cast<int>(side);
    return starts > 0 || point.firstStart == 1;   // none: from 1, in one form only
}
}  // namespace

// FNV-1a over SettingsText. The program version, the total and the range of Starts are left out,
// so pieces of one ensemble share an identity whichever Starts they hold.
uint64_t EnsembleIdentity(const EnsembleSettings& settings)
{
    uint64_t hash = FnvOffsetBasis;
    for (const char c : SettingsText(settings)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= FnvPrime;
    }
    return hash;
}

// Writes the form ReadChainsFileText takes back: the first line, a line for each Start numbered
// from firstStart, and the end line. A piece without chains gives a text the reader refuses, since
// it asks for at least one Start.
std::string ChainsFileText(const ChainsPiece& piece)
{
    const EnsembleSettings& s = piece.settings;
    std::string text = std::string(Magic) + " " + FormatKey + "=" + std::to_string(ChainsFormat) + " " +
                       Keys[Version] + "=" + IsingVersion + " " + SettingsText(s) + " " + Keys[Ensemble] + "=" +
                       IdentityText(EnsembleIdentity(s)) + " " + Keys[Total] + "=" + std::to_string(piece.Total()) +
                       " " + Keys[First] + "=" + std::to_string(piece.firstStart) + " " + Keys[Starts] + "=" +
                       std::to_string(piece.chains.size()) + "\n";
    for (size_t k = 0; k < piece.chains.size(); ++k)
        text += std::to_string(piece.firstStart + static_cast<long>(k)) + " " + ChainResultText(piece.chains[k]) + "\n";
    // The checksum is computed before the end line is appended, so it covers the text up to and
    // including the line end before "end".
    text += std::string(EndWord) + " " + ChecksumKey + "=" + Checksum(text.data(), text.size()) + "\n";
    return text;
}

namespace {
// A chains file's first line, of format expected: line without its end,
// position after it, rest after its format field; else error says why not.
bool ReadFirstLine(const std::string& text, long expected, size_t& position, std::string& line, size_t& rest,
                   std::string& error)
{
    // Callers pass position 0. The tests go from the general to the particular, so that an empty
    // file, a foreign file and a chains file of another format each get their own message.
    if (text.empty()) {
        error = "it is empty";
        return false;
    }
    if (text.compare(0, std::strlen(Magic) + 1, std::string(Magic) + " ") != 0 || !NextLine(text, position, line)) {
        error = "it is not a chains file of ising-batch";
        return false;
    }
    long format = 0;
    if (!ReadFormat(line, format, rest)) {
        error = "its first line is not that of a chains file";
        return false;
    }
    if (format != expected) {
        error = OtherFormat(format);
        return false;
    }
    return true;
}
}  // namespace

// Reads and checks the whole text of a single point's file. The errors begin with "it" or "its" or
// a line number and do not name the file; LoadChainsFile puts the path in front.
bool ReadChainsFileText(const std::string& text, ChainsPiece& piece, std::string& error)
{
    size_t position = 0, rest = 0;
    std::string line;
    if (!ReadFirstLine(text, ChainsFormat, position, line, rest, error))
        return false;
    std::string values[KeyCount];
    // The version must be there but is not compared with this program's; compatibility is decided
    // by the format number.
    if (!SplitFields(line, rest, Keys, values) || values[Version].empty()) {
        error = "its first line is not that of a chains file";
        return false;
    }
    ChainsPiece read;
    long starts = 0;
    if (!ReadSettings(values, read, starts, error))
        return false;
    // ReadSettings has limited starts to MaxBatchStarts, so a wrong number in the file cannot ask
    // for an unbounded amount of memory.
    read.chains.resize(static_cast<size_t>(starts));
    for (long k = 0; k < starts; ++k) {
        const long start = read.firstStart + k;
        if (!NextLine(text, position, line)) {
            error = "it is cut short: it ends before the analysis of start " + std::to_string(start);
            return false;
        }
        // Looked for before the Start is read, so that a complete file with too few Starts is told
        // apart from a damaged line.
        if (line.rfind(std::string(EndWord) + " ", 0) == 0) {
            error = "it holds " + std::to_string(k) + " of the " + std::to_string(starts) +
                    " Starts its first line names";
            return false;
        }
        if (!ReadStartLine(line, start, read.chains[static_cast<size_t>(k)])) {
            error = "line " + std::to_string(k + 2) + " is not the analysis of start " + std::to_string(start);
            return false;
        }
    }
    // The offset at which the end line begins, and so the number of bytes the writer's checksum
    // covered.
    const size_t endLine = position;
    if (!NextLine(text, position, line)) {
        error = "it is cut short: it ends before its end line";
        return false;
    }
    const std::string endPrefix = std::string(EndWord) + " " + ChecksumKey + "=";
    if (line.compare(0, endPrefix.size(), endPrefix) != 0 ||
        line.size() != endPrefix.size() + ChecksumDigits || position != text.size()) {
        error = "line " + std::to_string(starts + 2) + " is not its end line, or something follows it";
        return false;
    }
    if (line.substr(endPrefix.size()) != Checksum(text.data(), endLine)) {
        error = "its checksum does not match: it was changed after it was written";
        return false;
    }
    // After the checksum, so that a file changed by accident is called so.
    if (values[Ensemble] != IdentityText(EnsembleIdentity(read.settings))) {
        error = "its ensemble identity " + Shown(values[Ensemble]) + " is not that of the settings it names";
        return false;
    }
    // A matching checksum shows just that the bytes agree with the end line; this asks whether the
    // numbers can come from the settings.
    for (size_t k = 0; k < read.chains.size(); ++k) {
        const std::string fault = StartAnalysisFault(read.chains[k], read.settings);
        if (!fault.empty()) {
            error = "line " + std::to_string(k + 2) + ", start " + std::to_string(read.firstStart + static_cast<long>(k)) +
                    ", is no analysis its ensemble can give: " + fault;
            return false;
        }
    }
    piece = std::move(read);
    return true;
}

// Reads the whole file into text, up to MaxChainsFileBytes. When it returns false, text may hold
// part of the file, and error already names the path.
bool ReadChainsFileBytes(const std::string& path, std::string& text, std::string& error)
{
    const std::string name = "chains file " + Shown(path);
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait here before its type
    // could be tested. The type is then taken from the open descriptor, so it is that of the file
    // actually read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    text.clear();
    bool good = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!good)
        error = "cannot read " + name + ": " + (S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
    else if (status.st_size > MaxChainsFileBytes) {
        error = name + " is no chains file of ising-batch: it is larger than any";
        good = false;
    }
    // Read to the end, whatever the size said: the file may be growing.
    char buffer[ReadChunkBytes];
    while (good) {
        // A short read is normal and a signal may interrupt the call; the loop goes on until read
        // returns 0, the end of the file.
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            good = false;
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(got) > static_cast<size_t>(MaxChainsFileBytes)) {
            // Tested before appending, so text does not grow past the limit even if the file has
            // grown since fstat.
            error = name + " is no chains file of ising-batch: it is larger than any";
            good = false;
        } else {
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return good;
}

// An error from ReadChainsFileBytes is passed on as it is, since it names the file already; one
// from ReadChainsFileText gets the path put in front.
bool LoadChainsFile(const std::string& path, ChainsPiece& piece, std::string& error)
{
    std::string text;
    if (!ReadChainsFileBytes(path, text, error))
        return false;
    if (!ReadChainsFileText(text, piece, error)) {
        error = "cannot use chains file " + Shown(path) + ": " + error;
        return false;
    }
    return true;
}

// Joins the scan's shared settings with those of point p, which must be below points.size(). The
// braces fill EnsembleSettings by position, so the order here must follow the order of its
// members.
EnsembleSettings ScanChainsPiece::SettingsAt(size_t p) const
{
    const ScanPointChains& point = points[p];
    return {point.temperature, seed, point.start, sweeps, discard, discardAuto, point.side, point.field, update};
}

// Whether the points have more than one side, found by comparing with the first. With no points
// the loop does not run, front() is not called, and the answer is false.
bool ScanChainsPiece::SizeScan() const
{
    for (const ScanPointChains& p : points)
        if (p.side != points.front().side)
            return true;
    return false;
}

// Works as SizeScan does. False means a single field throughout, so PointName then goes by
// temperature.
bool ScanChainsPiece::FieldScan() const
{
    for (const ScanPointChains& p : points)
        if (p.field != points.front().field)
            return true;
    return false;
}

// Names a point by what tells it from the others: the size just when sizes differ, then the field
// or the temperature, whichever is scanned. ScanShapeFault refuses points that vary both.
std::string ScanChainsPiece::PointName(size_t p) const
{
    const ScanPointChains& point = points[p];
    const std::string name = SizeScan() ? "size " + std::to_string(point.side) + ", " : "";
    return name + (FieldScan() ? "field " + ShortestDecimal(point.field)
                               : "temperature " + ShortestDecimal(point.temperature));
}

// Counts the analyses held over the points, not the total the scan is to have; a point without
// chains adds 0.
long ScanChainsPiece::Starts() const
{
    long starts = 0;
    for (const ScanPointChains& p : points)
        starts += static_cast<long>(p.chains.size());
    return starts;
}

// Hashes the plan with the seed, so the same scan made with another seed has another identity.
uint64_t ScanIdentity(const ScanChainsPiece& piece)
{
    return Fnv(PlanText(piece, true));
}

// The plan as text without the seed: two scans that differ in nothing else give equal strings.
std::string ScanPlanText(const ScanChainsPiece& piece)
{
    return PlanText(piece, false);
}

// The first line, then each point's line followed directly by its Starts, then the end line. Three
// points with 2 Starts each make 1 + 3 + 6 + 1 = 11 lines.
std::string ScanChainsFileText(const ScanChainsPiece& piece)
{
    std::string text = std::string(Magic) + " " + FormatKey + "=" + std::to_string(ScanChainsFormat) + " " +
                       Keys[Version] + "=" + IsingVersion + " " + ScanSharedText(piece, true) + " " +
                       ScanKeys[ScanIdentityKey] + "=" + IdentityText(ScanIdentity(piece)) + "\n";
    for (size_t k = 0; k < piece.points.size(); ++k) {
        const ScanPointChains& p = piece.points[k];
        // A point without chains is written with first=1 whatever its firstStart says, the one
        // form ReadPointLine accepts for it.
        text += std::string(PointWord) + " " + std::to_string(k + 1) + " " + PointSettingsText(p) + " " +
                PointKeys[PointFirst] + "=" + std::to_string(p.chains.empty() ? 1 : p.firstStart) + " " +
                PointKeys[PointStarts] + "=" + std::to_string(p.chains.size()) + "\n";
        for (size_t c = 0; c < p.chains.size(); ++c)
            text += std::to_string(p.firstStart + static_cast<long>(c)) + " " + ChainResultText(p.chains[c]) + "\n";
    }
    text += std::string(EndWord) + " " + ChecksumKey + "=" + Checksum(text.data(), text.size()) + "\n";
    return text;
}

// Looks at the beginning alone, to choose a reader; the rest may still be refused. The closing
// blank keeps out a longer format number that begins with the same digits.
bool IsScanChainsText(const std::string& text)
{
    const std::string head = std::string(Magic) + " " + FormatKey + "=" + std::to_string(ScanChainsFormat) + " ";
    return text.compare(0, head.size(), head) == 0;
}

// The scan's counterpart of ReadChainsFileText, with the same order of checks. The sides are known
// after the point lines, so the limit on the total is tested near the end, not with the first
// line.
bool ReadScanChainsFileText(const std::string& text, ScanChainsPiece& piece, std::string& error)
{
    size_t position = 0, rest = 0;
    std::string line;
    if (!ReadFirstLine(text, ScanChainsFormat, position, line, rest, error))
        return false;
    const std::string versionKey = std::string(Keys[Version]) + "=";
    const size_t versionEnd = line.find(' ', rest);
    std::string values[ScanKeyCount];
    // The version is taken by hand because ScanKeys begins after it. The test for npos must come
    // before SplitFields, which is given versionEnd + 1.
    if (line.compare(rest, versionKey.size(), versionKey) != 0 || versionEnd == std::string::npos ||
        versionEnd == rest + versionKey.size() || !SplitFields(line, versionEnd + 1, ScanKeys, values)) {
        error = "its first line is not that of a chains file";
        return false;
    }
    ScanChainsPiece read;
    long seed = 0, points = 0;
    EnsembleSettings shared;   // for the discard, read against the sweeps
    bool good = ReadUpdateRule(values[ScanUpdate], read.update) &&
                ReadCount(values[ScanSeed], SmallestRunSeed, LargestRunSeed, seed) &&
                ReadCount(values[ScanSweeps], 1, MaxBatchSweeps, read.sweeps);
    shared.sweeps = read.sweeps;
    good = good && ReadDiscard(values[ScanDiscard], shared) &&
           ReadCount(values[ScanPoints], 2, MaxScanChainsPoints, points) &&
           ReadCount(values[ScanTotal], 1, MaxBatchFirstStart, read.total);
    if (!good) {
        error = "its first line does not name a scan that ising-batch makes";
        return false;
    }
    read.seed = static_cast<int32_t>(seed);
    read.discard = shared.discard;
    read.discardAuto = shared.discardAuto;
    long lineNumber = 1;
    for (long k = 0; k < points; ++k) {
        ScanPointChains point;
        long starts = 0;
        ++lineNumber;
        if (!NextLine(text, position, line)) {
            error = "it is cut short: it ends before point " + std::to_string(k + 1);
            return false;
        }
        if (!ReadPointLine(line, static_cast<size_t>(k + 1), point, starts, read.total)) {
            error = "line " + std::to_string(lineNumber) + " is not the line of point " + std::to_string(k + 1);
            return false;
        }
        // At most read.total entries, as ReadPointLine has bounded starts by it.
        point.chains.resize(static_cast<size_t>(starts));
        for (long c = 0; c < starts; ++c) {
            const long start = point.firstStart + c;
            ++lineNumber;
            if (!NextLine(text, position, line)) {
                error = "it is cut short: it ends before the analysis of start " + std::to_string(start) +
                        " at point " + std::to_string(k + 1);
                return false;
            }
            if (!ReadStartLine(line, start, point.chains[static_cast<size_t>(c)])) {
                error = "line " + std::to_string(lineNumber) + " is not the analysis of start " +
                        std::to_string(start) + " at point " + std::to_string(k + 1);
                return false;
            }
        }
        read.points.push_back(std::move(point));
    }
    const size_t endLine = position;
    ++lineNumber;
    if (!NextLine(text, position, line)) {
        error = "it is cut short: it ends before its end line";
        return false;
    }
    const std::string endPrefix = std::string(EndWord) + " " + ChecksumKey + "=";
    if (line.compare(0, endPrefix.size(), endPrefix) != 0 || line.size() != endPrefix.size() + ChecksumDigits ||
        position != text.size()) {
        error = "line " + std::to_string(lineNumber) + " is not its end line, or something follows it";
        return false;
    }
    if (line.substr(endPrefix.size()) != Checksum(text.data(), endLine)) {
        error = "its checksum does not match: it was changed after it was written";
        return false;
    }
    // After the checksum, so that a file changed by accident is called so.
    if (values[ScanIdentityKey] != IdentityText(ScanIdentity(read))) {
        error = "its scan identity " + Shown(values[ScanIdentityKey]) + " is not that of the points it names";
        return false;
    }
    // Comes after the identity, so points that match their hash but form no regular table get a
    // message of their own.
    if (const std::string fault = ScanShapeFault(read); !fault.empty()) {
        error = "it names no scan that ising-batch makes: " + fault;
        return false;
    }
    for (size_t k = 0; k < read.points.size(); ++k) {
        const EnsembleSettings settings = read.SettingsAt(k);
        // The number of different Starts depends on the side, so the one total is tested against
        // each point's size.
        if (read.total > DistinctStarts(read.sweeps, settings.side)) {
            error = "its total of " + std::to_string(read.total) + " Starts is beyond the different Starts that " +
                    std::to_string(read.sweeps) + " sweeps give at size " + std::to_string(settings.side);
            return false;
        }
        for (size_t c = 0; c < read.points[k].chains.size(); ++c) {
            const std::string fault = StartAnalysisFault(read.points[k].chains[c], settings);
            if (!fault.empty()) {
                error = "start " + std::to_string(read.points[k].firstStart + static_cast<long>(c)) + " at point " +
                        std::to_string(k + 1) + " is no analysis its ensemble can give: " + fault;
                return false;
            }
        }
    }
    piece = std::move(read);
    return true;
}
