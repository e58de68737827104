#include "RunPlan.h"

#include "RunSettings.h"

namespace {
// The options of the run at temperatures[index] alone, with the start kind
// chosen there.
BatchOptions OptionsAtTemperature(const BatchOptions& scan, size_t index)
{
    BatchOptions options = scan;
    options.temperature = scan.temperatures[index];
    options.temperatures = {options.temperature};
    options.start = StartKindAt(scan.startChoice, options.temperature);
    return options;
}
}  // namespace

Piece RunPlan::PieceAt(long unit) const
{
    const long index = unit - FirstUnit();
    return {static_cast<size_t>(index / options.starts), options.firstStart + index % options.starts};
}

std::string RunPlan::NameOf(long unit) const
{
    const Piece piece = PieceAt(unit);
    std::string name = "start " + std::to_string(piece.start);
    if (IsScan())
        name += " at temperature " + ShortestDecimal(points[piece.point].temperature);
    return name;
}

RunPlan PlanRun(const BatchOptions& options)
{
    RunPlan plan;
    plan.options = options;
    if (options.temperatures.size() <= 1) {
        plan.points = {options};
        return plan;
    }
    for (size_t t = 0; t < options.temperatures.size(); ++t)
        plan.points.push_back(OptionsAtTemperature(options, t));
    return plan;
}
