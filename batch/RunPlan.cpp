/*
 * Crosses the sides, temperatures and fields into points, gathers the points into groups, and
 * repeats each group once per Start to give numbered pieces. PlanRun fills points and groups first
 * and calls TakeShare last, because the range of pieces is worked out from the finished groups.
 * PieceAt undoes the numbering by division, and the naming methods read the points through it and
 * the two scan flags.
 */
#include "RunPlan.h"

#include "PieceShares.h"
#include "RunSettings.h"

#include <algorithm>

namespace {
// The options of the run at one side, temperature and field alone, with the
// start kind chosen at that temperature.
BatchOptions OptionsAt(const BatchOptions& scan, int side, double temperature, double field)
{
    // The lists are narrowed along with the single values because PlanRun prefers a list that is
    // not empty; left as they were, a point's options would still describe the whole scan.
    BatchOptions options = scan;
    options.size = side;
    options.sizes = {side};
    options.temperature = temperature;
    options.temperatures = {temperature};
    options.field = field;
    options.fields = {field};
    options.start = StartKindAt(scan.startChoice, temperature);
    return options;
}
// All the plan's pieces, or with --piece its share of them, by their cost
// (PieceCost).
void TakeShare(RunPlan& plan)
{
    plan.firstPiece = 0;
    plan.pieceCount = plan.AllPieces();
    if (!plan.IsShare())
        return;
    std::vector<uint64_t> costs;
    costs.reserve(static_cast<size_t>(plan.AllPieces()));
    // One cost per piece, in the order PieceAt numbers them, so that the share's begin and count
    // are places in that same numbering. With 4 Starts each group adds 4 equal costs.
    for (const std::vector<size_t>& group : plan.groups)   // a group's points share their side
        costs.insert(costs.end(), static_cast<size_t>(plan.options.starts),
                     PieceCost(plan.points[group.front()].size, group.size()));
    const PieceShare share = ShareOfPieces(costs, plan.options.piece, plan.options.pieces);
    plan.firstPiece = share.begin;
    plan.pieceCount = share.count;
}
}  // namespace

ModelPoint ModelOf(const BatchOptions& point)
{
    return {point.size, point.temperature, point.field, point.update};
}

Piece RunPlan::PieceAt(long unit) const
{
    // Starts vary fastest. In a scan with 4 Starts from firstStart 1, unit 6 has index 5, which is
    // group 1 and Start 2. With one point the base is firstStart, so the unit is the Start's own
    // number.
    const long index = unit - BaseUnit();
    return {groups[static_cast<size_t>(index / options.starts)], options.firstStart + index % options.starts};
}

std::string RunPlan::PointName(size_t point) const
{
    const BatchOptions& p = points[point];
    std::string name = sizeScan ? "size " + std::to_string(p.size) + ", " : "";
    return name + (fieldScan ? "field " + ShortestDecimal(p.field) : "temperature " + ShortestDecimal(p.temperature));
}

std::string RunPlan::NameOf(long unit) const
{
    const Piece piece = PieceAt(unit);
    std::string name = "start " + std::to_string(piece.start);
    // A piece of several points runs through all the fields of one side, so only the side names
    // it.
    if (IsScan())
        name += " at " + (piece.points.size() == 1 ? PointName(piece.points[0])
                                                    : "size " + std::to_string(points[piece.points[0]].size));
    return name;
}

std::vector<std::string> RunPlan::KeyNames() const
{
    std::vector<std::string> names;
    // Must test the same flags in the same order as KeysOf, or the cells no longer stand under
    // their headings.
    if (sizeScan)
        names.push_back("size");
    names.push_back(fieldScan ? "field" : "temperature");
    return names;
}

std::vector<std::string> RunPlan::KeysOf(size_t point) const
{
    const BatchOptions& p = points[point];
    std::vector<std::string> keys;
    if (sizeScan)
        keys.push_back(std::to_string(p.size));
    keys.push_back(ShortestDecimal(fieldScan ? p.field : p.temperature));
    return keys;
}

RunPlan PlanRun(const BatchOptions& options)
{
    RunPlan plan;
    plan.options = options;
    const std::vector<int> sides = options.sizes.empty() ? std::vector<int>{options.size} : options.sizes;
    const std::vector<double> temperatures =
        options.temperatures.empty() ? std::vector<double>{options.temperature} : options.temperatures;
    const std::vector<double> fields = options.fields.empty() ? std::vector<double>{options.field} : options.fields;
    plan.sizeScan = sides.size() > 1;
    plan.fieldScan = fields.size() > 1;
    if (sides.size() * temperatures.size() * fields.size() == 1) {
        plan.points = {options};
        plan.groups = {{0}};
        TakeShare(plan);
        return plan;
    }
    std::vector<std::vector<size_t>> bySide;
    for (const int side : sides) {
        bySide.emplace_back();
        for (const double temperature : temperatures)
            for (const double field : fields) {
                // Indices are kept rather than points, so the reordering below moves groups alone
                // and points stays in table order.
                bySide.back().push_back(plan.points.size());
                plan.points.push_back(OptionsAt(options, side, temperature, field));
            }
    }
    // The larger lattices first; a stable sort keeps the given order of equal ones.
    std::vector<size_t> sideOrder(sides.size());
    for (size_t k = 0; k < sides.size(); ++k)
        sideOrder[k] = k;
    std::stable_sort(sideOrder.begin(), sideOrder.end(), [&sides](size_t a, size_t b) { return sides[a] > sides[b]; });
    for (const size_t k : sideOrder) {
        // One group for the whole side makes one piece per Start: 2 sides, 3 fields and 4 Starts
        // give 8 pieces here, but 24 when each point has its own group.
        if (options.continueScan) {
            plan.groups.push_back(bySide[k]);
            continue;
        }
        for (const size_t point : bySide[k])
            plan.groups.push_back({point});
    }
    TakeShare(plan);
    return plan;
}
