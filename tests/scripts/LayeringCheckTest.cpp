// cmake/QuilloraCheckLayering.cmake run on small trees of its own: what it reports for each
// kind of include against the layers, and how its list of allowed includes only shrinks.

#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace quillora::layering_check {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // path below the root → contents

const Tree& cleanTree()
{
    static const Tree tree = {
        {"src/LAYERS.txt", R"(# programs first
apps bench
top/views
top
left right
low
platform/linux
platform
only platform/linux: apps top/views
)"},
        {"src/top/Top.cpp", "#include \"top/Top.h\"\n#include \"left/Left.h\"\n#include \"low/Low.h\"\n"},
        {"src/top/views/TopView.cpp", "#include \"top/Top.h\"\n#include \"platform/linux/Impl.h\"\n"},
        {"src/left/Left.h", "#pragma once\n#include \"low/Low.h\"\n"},
        {"src/left/sub/Deep.h", "#include \"left/Left.h\"\n"},
        {"src/right/Right.h", "#include \"low/Low.h\"\n"},
        {"src/low/Low.h", "#pragma once\n// #include \"top/Top.h\" would go up\n#include \"platform/Api.h\"\n"},
        {"src/platform/Api.h", "#include <string>\n"},
        {"src/platform/linux/Impl.h", "#include \"platform/Api.h\"\n"},
        {"apps/main.cpp", "#include \"top/views/TopView.h\"\n#include \"platform/linux/Impl.h\"\n"
                          "#include \"support/Fake.h\"\n"},
    };
    return tree;
}

struct CheckRun {
    int exitStatus = -1;
    std::string output;
};

class LayeringCheckTest : public ::testing::Test {
protected:
    CheckRun check(const Tree& changes)
    {
        const char* sourceRoot = std::getenv("QUILLORA_SOURCE_DIR");
        if (sourceRoot == nullptr) {
            ADD_FAILURE() << "QUILLORA_SOURCE_DIR is not set; run this test through CTest";
            return {};
        }
        const fs::path root = scratch_ / "tree";
        fs::remove_all(root);
        Tree tree = cleanTree();
        for (const auto& [path, contents] : changes) {
            tree[path] = contents;
        }
        for (const auto& [path, contents] : tree) {
            fs::create_directories((root / path).parent_path());
            std::ofstream(root / path) << contents;
        }
        const std::string command = std::string("'") + QUILLORA_CMAKE_COMMAND + "' -DSOURCE_DIR='" + root.string() +
                                    "' -P '" + sourceRoot + "/cmake/QuilloraCheckLayering.cmake' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "could not run " << command;
            return {};
        }
        CheckRun run;
        char buffer[4096];
        for (size_t read = 0; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            run.output.append(buffer, read);
        }
        const int status = pclose(pipe);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return run;
    }

    testing::TemporaryDirectory scratch_;
};

TEST_F(LayeringCheckTest, NamesFileLineAndRuleOfEachIncludeAgainstTheLayers)
{
    struct Case {
        const char* name;
        Tree changes;
        std::vector<std::string> reports;  // empty: the check passes
    };
    const std::vector<Case> cases = {
        {"every include follows the layers", {}, {}},
        {"up",
         {{"src/low/Low.h", "#pragma once\n#include \"left/Left.h\"\n"}},
         {"src/low/Low.h:2: includes \"left/Left.h\" (layer low may not include the higher layer left)"}},
        {"sideways, from a sub-folder",
         {{"src/left/sub/Deep.h", "#include \"left/Left.h\"\n\n  #  include \"right/Right.h\"\n"}},
         {"src/left/sub/Deep.h:3: includes \"right/Right.h\" (layer left may not include its sibling right)"}},
        {"a folder into its own views",
         {{"src/top/Top.cpp", "#include \"top/views/TopView.h\"\n"}},
         {"src/top/Top.cpp:1: includes \"top/views/TopView.h\" (layer top may not include the higher layer "
          "top/views)"}},
        {"past an only line",
         {{"src/top/Top.cpp", "#include \"low/Low.h\"\n#include \"platform/linux/Impl.h\"\n"}},
         {"src/top/Top.cpp:2: includes \"platform/linux/Impl.h\" (only apps top/views may include platform/linux)"}},
        {"a header of src/ in angle brackets, even of a lower layer (system headers pass)",
         {{"src/top/Top.cpp", "#include <string>\n#include <gtest/gtest.h>\n#include <low/Low.h>\n"}},
         {"src/top/Top.cpp:3: includes <low/Low.h> (a header of src/ is included in quotes, so that this check "
          "sees it)"}},
        {"a folder in no layer",
         {{"src/stray/Stray.h", "\n"}, {"src/low/Low.h", "#include \"stray/Stray.h\"\n"}},
         {"src/stray/Stray.h: its folder is in no layer of src/LAYERS.txt",
          "src/low/Low.h:1: includes \"stray/Stray.h\" (stray/Stray.h's folder is in no layer of src/LAYERS.txt)"}},
        {"an allowed include",
         {{"src/low/Low.h", "#pragma once\n#include \"left/Left.h\"\n"},
          {"src/LAYERS.allowed", "# while it moves\nsrc/low/Low.h: left/Left.h\n"}},
         {}},
        {"allowed lines that no longer break a rule",
         {{"src/LAYERS.allowed", "src/low/Low.h: left/Left.h\nsrc/left/Left.h: low/Low.h\n"}},
         {"src/LAYERS.allowed:1: \"src/low/Low.h: left/Left.h\" is no forbidden include any more: delete the line",
          "src/LAYERS.allowed:2: \"src/left/Left.h: low/Low.h\" is no forbidden include any more: delete the line"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const CheckRun run = check(testCase.changes);
        EXPECT_EQ(run.exitStatus == 0, testCase.reports.empty()) << run.output;
        for (const std::string& report : testCase.reports) {
            EXPECT_NE(run.output.find(report + "\n"), std::string::npos) << report << "\nnot in:\n" << run.output;
        }
        if (!testCase.reports.empty()) {
            EXPECT_NE(run.output.find(std::to_string(testCase.reports.size()) + " problems"), std::string::npos)
                << run.output;
        }
    }
}

TEST_F(LayeringCheckTest, SaysTheFolderGraphIsAcyclicOnlyOnceNothingIsAllowed)
{
    const CheckRun clean = check({});
    EXPECT_EQ(clean.exitStatus, 0) << clean.output;
    EXPECT_NE(clean.output.find("the folder graph is acyclic"), std::string::npos) << clean.output;

    const CheckRun allowed = check(
        {{"src/low/Low.h", "#include \"left/Left.h\"\n"}, {"src/LAYERS.allowed", "src/low/Low.h: left/Left.h\n"}});
    EXPECT_EQ(allowed.exitStatus, 0) << allowed.output;
    EXPECT_EQ(allowed.output.find("acyclic"), std::string::npos) << allowed.output;
    EXPECT_NE(allowed.output.find("but for the 1 listed in src/LAYERS.allowed"), std::string::npos) << allowed.output;
}

}  // namespace
}  // namespace quillora::layering_check
