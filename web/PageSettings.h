#pragma once
// The page's fields for the run's settings: temperature, seed and start
// kind, read as the programs read their options.

#include <string>

struct PageFieldTexts {
    std::string temperature;
    std::string seed;
    std::string start;
};

// Reads the fields and sets them for the Start about to be made (the
// settings are read by the Start's own steps), or leaves every setting as it
// was, sets error to one message and returns false.
bool ApplyPageSettings(const PageFieldTexts& fields, std::string& error);
