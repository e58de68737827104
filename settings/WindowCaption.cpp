/*
 * Joins two fixed pieces of text around the temperature, whose digits come from ShortestDecimal,
 * trailing space included.
 */
#include "WindowCaption.h"

#include "RunSettings.h"

namespace {
const char* const CaptionBeforeTemperature = "Ising model on square lattice ,  z=4, J=1,   T=";
const char* const CaptionAfterTemperature = " ";
}  // namespace

std::string WindowCaptionText(double temperature)
{
    return CaptionBeforeTemperature + ShortestDecimal(temperature) + CaptionAfterTemperature;
}
