#pragma once
// What the engine runs. Paths are relative to the program's folder, so the program works from any
// current directory while its data folder sits beside it. No toolkit here: every host builds it.
#include <string>
#include <vector>

struct EngineProject {
    std::string assetsPath;                      // the application's assets: fonts, images
    std::string icuDataPath;                     // kept for the record; Qt brings its own ICU data
    std::string aotLibraryPath;                  // the application library
    std::string entrypoint;                      // empty: the library's default entry point
    std::vector<std::string> entrypointArguments;

    static EngineProject fromDataFolder(const std::string &folder)
    {
        EngineProject project;
        project.assetsPath = folder + "/assets";
        project.icuDataPath = folder + "/icudtl.dat";
        project.aotLibraryPath = folder + "/app.so";
        return project;
    }
};
