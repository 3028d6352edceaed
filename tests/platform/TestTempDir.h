#pragma once
// A fresh folder under $NUVRO_TEST_TMP (or /tmp) for one test, removed with its contents at
// the end of the test.

#include <cstdlib>
#include <filesystem>
#include <string>

class TestTempDir {
public:
    TestTempDir() {
        const char* base = getenv("NUVRO_TEST_TMP");
        std::filesystem::path root = base && *base ? base : "/tmp";
        std::filesystem::create_directories(root);
        std::string tmpl = (root / "nuvro-XXXXXX").string();
        if (mkdtemp(tmpl.data())) m_path = tmpl;
    }
    ~TestTempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
