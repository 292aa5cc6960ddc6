// Writes the workbooks of the reader comparison that libxlsxwriter makes: formulas with their
// cached results, booleans, dates in several formats, and the same values once with shared strings
// and once in constant-memory mode, where the library writes every text inline.
//
//   xlsxwriter_corpus DIR
#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Fills whichever workbook it is given with the same content, so the two output files differ only
// in how libxlsxwriter stores the text. The four number formats are what tell a reader that a cell
// is a date, a timestamp, a clock time or an elapsed time rather than a plain number.
void fill(lxw_workbook* book) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "书籍资料");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* stamp = workbook_add_format(book);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    lxw_format* clock = workbook_add_format(book);
    format_set_num_format(clock, "hh:mm");
    lxw_format* elapsed = workbook_add_format(book);
    format_set_num_format(elapsed, "[h]:mm:ss");
    // Row 0 is the header; the loop bound of 7 matches the seven names here.
    const char* header[] = {"书籍编号", "书籍名称", "价格", "入库时间", "馆藏总量", "可借", "备注"};
    for (int c = 0; c < 7; ++c) {
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    }
    // The fields are year, month, day, hour, minute and second. `morning` carries a time but is
    // written with the date-only format, so the stored serial keeps its fraction while the format
    // shows only the day.
    lxw_datetime morning = {2024, 3, 15, 9, 30, 15.0};
    lxw_datetime day = {2023, 9, 1, 0, 0, 0.0};
    // Formula cells are written with a cached result, which is the only value a reader that does
    // not evaluate formulas can report.
    worksheet_write_formula_str(sheet, 1, 0, "=\"TS-\"&\"0001\"", nullptr, "TS-0001");
    worksheet_write_string(sheet, 1, 1, "红楼梦\n第二行", nullptr);
    worksheet_write_formula_num(sheet, 1, 2, "=20+5.5", nullptr, 25.5);
    worksheet_write_datetime(sheet, 1, 3, &morning, date);
    worksheet_write_formula_num(sheet, 1, 4, "=1+2", nullptr, 3);
    worksheet_write_boolean(sheet, 1, 5, 1, nullptr);
    worksheet_write_string(sheet, 1, 6, "a\\b\tc", nullptr);
    worksheet_write_string(sheet, 2, 0, "TS-0002", nullptr);
    // 0.1 + 0.2 is not exactly 0.3 as a double, so a reader that rounds or reprints numbers shows
    // up here.
    worksheet_write_number(sheet, 2, 2, 0.1 + 0.2, nullptr);
    worksheet_write_datetime(sheet, 2, 3, &day, stamp);
    // Under [h]:mm:ss the hours do not wrap at 24: 10.63 days is 255.12 hours, shown as 255:07:12.
    worksheet_write_number(sheet, 2, 4, 10.63, elapsed);
    worksheet_write_boolean(sheet, 2, 5, 0, nullptr);
    // 0.75 of a day under hh:mm is 18:00.
    worksheet_write_number(sheet, 2, 6, 0.75, clock);
    worksheet_write_number(sheet, 3, 2, 1e-9, nullptr);
    worksheet_write_number(sheet, 3, 4, 123456789012.0, nullptr);
    worksheet_write_number(sheet, 3, 6, 60, date);
    // The second sheet's only cell is at row 4, column 3, so every row and column before it is
    // empty.
    lxw_worksheet* second = workbook_add_worksheet(book, "第二页");
    worksheet_write_string(second, 4, 3, "只有一格", nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: xlsxwriter_corpus DIR\n", stderr);
        return 2;
    }
    char path[4096];
    std::snprintf(path, sizeof path, "%s/libxlsxwriter-shared-strings.xlsx", argv[1]);
    lxw_workbook* book = workbook_new(path);
    fill(book);
    // If the first workbook fails, the program exits with 1 and the second is never written.
    if (workbook_close(book) != LXW_NO_ERROR) {
        return 1;
    }
    std::snprintf(path, sizeof path, "%s/libxlsxwriter-constant-memory.xlsx", argv[1]);
    // The options start zeroed, so only constant_memory differs from the defaults that
    // workbook_new uses.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    book = workbook_new_opt(path, &options);
    fill(book);
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
