#pragma once
// Where the demo finds its database: the engine configuration the build
// writes beside the sample (build/data/engine.ini), or the installed one
// (share/quadrix/engine.ini), each relative to the executable.
// $QUADRIX_ENGINE_CONFIG still overrides both.

// Points the engine's default configuration at the first that exists.
void UseDemoDatabase();
