/*
 * Builds the fixture in order: stage, terminal, data root, login reply. The login form is written
 * from this process into that data root, so a test writes it before starting the program that
 * reads it. The destructor drops the process-wide override and a placed binary's folder before the
 * stage goes.
 */
#include "app/program/ProgramProcess.h"

#include <cstdlib>
#include <filesystem>

#include "peers/CmsWire.h"
#include "platform/PathResolver.h"
#include "ui/login/core/LoginIni.h"

#ifndef NUVRO_PROGRAM_PATH
#error NUVRO_PROGRAM_PATH names the program under test
#endif

namespace {

constexpr uint32_t kTerminalId = 7001;

tag_STAGE_OPTIONS OneTerminal() {
    tag_STAGE_OPTIONS o;
    // ScriptLogin then returns at once and leaves the constructor's login reply in place.
    o.bScriptLogins = false;
    return o;
}

std::vector<uint8_t> LoginReply(uint32_t terminalId) {
    cmswire::LoginReply r;
    // The sum AddTerminal uses for a userId of 0: 7001 gives 107001.
    r.userId = terminalId + 100000;
    r.terminalId = terminalId;
    r.name = "op";
    return cmswire::BuildLoginReply(r);
}

}  // namespace

ProgramProcess::ProgramProcess()
    : m_stage(OneTerminal()), m_terminal(m_stage.AddTerminal({"op", kTerminalId, 0, 0, 0})) {
    // This process writes the program's files: the same data root.
    setenv("NUVRO_HOME", m_terminal.Home().c_str(), 1);
    SetDataRootOverride(m_terminal.Home());
    m_stage.Server().SetLoginReply("op", kTerminalId, LoginReply(kTerminalId));
}

ProgramProcess::~ProgramProcess() {
    SetDataRootOverride("");
    if (!m_copyDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_copyDir, ignored);
    }
}

std::string ProgramProcess::PlaceProgramCopy() {
    const std::filesystem::path program = NUVRO_PROGRAM_PATH;
    std::string pattern = (program.parent_path() / "program-copy-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    // Kept before linking, so the destructor removes the folder even when link and copy both fail.
    m_copyDir = pattern;
    const std::filesystem::path copy = std::filesystem::path(m_copyDir) / program.filename();
    std::error_code error;
    std::filesystem::create_hard_link(program, copy, error);
    if (error) {
        // Sets error anew: a successful copy clears the link's failure.
        std::filesystem::copy_file(program, copy, error);
    }
    return error ? "" : copy.string();
}

void ProgramProcess::WriteAutoLogin() { WriteAutoLoginTo("127.0.0.1:" + std::to_string(Server().GetPort())); }

void ProgramProcess::WriteAutoLoginTo(const std::string& server) {
    WriteLoginServer(server.c_str());
    WriteLoginAccount("op");
    WriteLoginPassword("secret");
    WriteIsMD5Password(false);
    WriteAutoLoginServer(1);
}

uint32_t ProgramProcess::ScreenPixel(int x, int y) {
    const ScreenGrab g = m_stage.Grab(x, y, 1, 1);
    // Grab masks pixels to 24 bits, so 0xFFFFFFFF is no colour (white is 0x00FFFFFF) and marks a
    // failed grab.
    return g.pixels.empty() ? 0xFFFFFFFF : g.pixels[0];
}
