// Native entry point: logs one start-up line, installs the process-wide GameApp and hands it to
// the shell (desktop window, or the scripted runner with --headless).
#include <memory>

#include "app/GameApp.h"
#include "engine/core/log.h"
#include "engine/platform/run.h"

int main(int argc, char** argv) {
    engine::logDebug("main", "Fletchway starting");
    GameApp::setInstance(std::make_unique<GameApp>());
    return engine::runApplication(argc, argv, GameApp::instance());
}
