#pragma once
// What the engine runs. Paths are relative to the program's folder, so the program works from any
// current directory while its data folder sits beside it. No toolkit here: every host builds it.
#include <string>
#include <vector>

struct EngineProject {
    std::string aotLibraryPath;                  // the application library
    std::vector<std::string> entrypointArguments;

    static EngineProject fromDataFolder(const std::string &folder)
    {
        EngineProject project;
        project.aotLibraryPath = folder + "/app.so";
        return project;
    }
};
