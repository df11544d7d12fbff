#include "manager/cli/import_name.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trevn::cli
