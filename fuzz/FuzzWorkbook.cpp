// libFuzzer target for the workbook import. The first input byte picks the mode: odd, the rest of
// the input is the file; even, the rest is a list of patches (two bytes offset, one byte value)
// applied to the test workbook, so that most inputs are damaged workbooks rather than files
// without a header. Whatever the file holds, LoadWorkbook must return or raise EvtnError (the
// FreeXL child may crash; this process must not), and leave the sheet out of its batch update
// with an empty history: empty after an error, within the declared extents after a load.

#include "core/Errors.h"
#include "sheet/Sheet.h"
#include "workers/WorkbookImport.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string& TestWorkbook()
{
    static const std::string bytes = [] {
        const std::filesystem::path path
            = std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "fixtures" / "workbook.xls";
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

std::string FileBytes(const std::uint8_t* data, std::size_t size)
{
    if ((data[0] & 1) != 0)
        return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string bytes = TestWorkbook();
    if (bytes.empty())
        return bytes;
    for (std::size_t i = 1; i + 3 <= size; i += 3) {
        const std::size_t offset = (std::size_t(data[i]) | (std::size_t(data[i + 1]) << 8)) % bytes.size();
        bytes[offset] = static_cast<char>(data[i + 2]);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes = FileBytes(data, size);
    const int fd = memfd_create("workbook", 0);
    Check(fd >= 0);
    Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);

    TSheet sheet;
    sheet.SetCell(3, 3, "before");
    try {
        const TWorkbookImport result = LoadWorkbook(sheet, path);
        Check(result.SheetCount >= 1);
        Check(sheet.UsedRowCount() <= result.RowCount);
        Check(sheet.UsedColumnCount() <= result.ColumnCount);
    } catch (const EvtnError& error) {
        Check(error.Message().contains(path));
        Check(sheet.UsedRowCount() == 0);
    }
    Check(!sheet.IsUpdating());
    Check(!sheet.CanUndo());
    close(fd);
    return 0;
}
