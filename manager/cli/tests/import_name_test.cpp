#include "manager/cli/import_name.h"

#include <gtest/gtest.h>

#include <string>

#include "core/image/pe_imports.h"

namespace trevn::cli {
namespace {

// The forms an import table may hold, and what Windows' loader looks for (the system loader's
// own answers, on real DLLs, are CheckEntryDll.FindsWhatTheSystemLoaderFinds).
TEST(ReadImportName, ReadsTheNameAsTheLoaderDoes) {
    struct Case {
        const char* written;
        const char* file;
        ImportPath path;
    };
    const Case cases[] = {
        {"KERNEL32.dll", "KERNEL32.dll", ImportPath::none},
        {"kernel32", "kernel32.dll", ImportPath::none},
        {"LIBSSP-0", "LIBSSP-0.dll", ImportPath::none},
        {"helper x", "helper x.dll", ImportPath::none},
        {"my.plugin", "my.plugin", ImportPath::none},  // any extension is one
        // A trailing dot says there is no extension to add, and goes.
        {"helper.", "helper", ImportPath::none},
        {"libc++.dll.", "libc++.dll", ImportPath::none},
        {"helper.dll..", "helper.dll", ImportPath::none},
        // Trailing blanks go before the extension is looked for.
        {"helper.dll ", "helper.dll", ImportPath::none},
        {"helper ", "helper.dll", ImportPath::none},
        {"helper . ", "helper", ImportPath::none},
        {" helper.dll", " helper.dll", ImportPath::none},  // a leading blank stays
        {"..", "..", ImportPath::none},                    // a folder, never a file
        // A relative path, below each folder of the search; one that comes down to a file name
        // is that file name.
        {"bin\\libssp-0.dll", "bin\\libssp-0.dll", ImportPath::relative},
        {"bin/libssp-0", "bin\\libssp-0.dll", ImportPath::relative},
        // Only the last part's dot is an extension (Wine 8 also takes a folder's).
        {"bin.x\\helper", "bin.x\\helper.dll", ImportPath::relative},
        {"bin\\.\\helper.dll.", "bin\\helper.dll", ImportPath::relative},
        {"..\\helper.dll", "..\\helper.dll", ImportPath::relative},
        {"bin\\", "bin\\.dll", ImportPath::relative},
        {"..\\..\\helper.dll", "..\\..\\helper.dll", ImportPath::relative},
        {".\\libc++.dll", "libc++.dll", ImportPath::none},
        // Below each folder a drive is no drive: such a name is looked for as written.
        {"x\\..\\C:\\windows\\kernel32.dll", "x\\..\\C:\\windows\\kernel32.dll",
         ImportPath::relative},
        {"x/../C:helper", "x/../C:helper.dll", ImportPath::relative},
        {"bin\\..\\helper", "helper.dll", ImportPath::none},
        // Paths the search does not take: looked for there only.
        {"C:\\dev\\helper.dll", "C:\\dev\\helper.dll", ImportPath::full},
        {"C:helper", "C:helper.dll", ImportPath::full},
        {"\\dev\\helper.dll.", "\\dev\\helper.dll", ImportPath::full},
        {"\\\\server\\share\\helper", "\\\\server\\share\\helper.dll", ImportPath::full},
        {"/dev/helper.dll", "/dev/helper.dll", ImportPath::full},
    };
    for (const Case& c : cases) {
        const ImportName name = read_import_name(c.written);
        EXPECT_EQ(name.written, c.written);
        EXPECT_EQ(name.file, c.file) << c.written;
        EXPECT_EQ(name.path, c.path) << c.written;
    }
    EXPECT_EQ(file_name_of(read_import_name("bin/libssp-0")), "libssp-0.dll");
    EXPECT_EQ(file_name_of(read_import_name("LIBSSP-0")), "LIBSSP-0.dll");
}

// The loader looks for no module by a name longer than it reads, counted after its trailing
// blanks go and before any other change; nor by one the image reader gave only the first bytes
// of.
TEST(ReadImportName, KnowsANameTooLongToLookUp) {
    struct Case {
        std::string written;
        bool too_long;
    };
    const Case cases[] = {
        {std::string(247, 'n') + ".dll", false},
        {std::string(248, 'n') + ".dll", true},
        {std::string(248, 'n'), false},  // ".dll" comes after the count
        {"helper.dll" + std::string(300, ' '), false},
        {"helper.dll" + std::string(300, '.'), true},
        {std::string(242, 'n') + ".dll" + std::string(6, '.'), true},
        {"sub\\..\\" + std::string(245, 'n'), true},  // a short path in the end
        {"x.dll" + std::string(kImportNameReadLimit - 5, ' '), true},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_import_name(c.written).too_long, c.too_long)
            << c.written.size() << " bytes: " << c.written.substr(0, 40);
    }
}

}  // namespace
}  // namespace trevn::cli
