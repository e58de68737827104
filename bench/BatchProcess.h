#pragma once
// The real ising-batch run from a benchmark: started with arguments, its
// standard output read whole through a pipe (as a user's pipeline would),
// its standard error discarded.

#include <string>
#include <vector>

struct BatchEnvironment {
    std::string name;    // set in the program's environment, or empty for none
    std::string value;
};

struct BatchCommand {
    std::vector<std::string> arguments;
    BatchEnvironment environment;
};

// Runs program with arguments; true with its standard output in output if it
// exited with status 0.
bool RunBatchProcess(const std::string& program, const std::vector<std::string>& arguments, std::string& output,
                     const BatchEnvironment& environment = {});

// Runs one process of program for each command, all at once, their outputs
// read side by side; true with the outputs in command order if every one
// exited with status 0.
bool RunBatchProcesses(const std::string& program, const std::vector<BatchCommand>& commands,
                       std::vector<std::string>& outputs);
