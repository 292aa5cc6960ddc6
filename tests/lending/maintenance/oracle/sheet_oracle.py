"""Compares what our workbook reader sees (`lendoractl sheet dump`) with independent readers, cell by
cell: openpyxl for .xlsx, xlrd for .xls. The workbooks are written here by other programs (openpyxl,
xlwt, libxlsxwriter through a small writer program) and built record by record (faultfiles.py), so
that the comparison covers files we did not write ourselves.

    sheet_oracle.py --lendoractl PATH --xlsxwriter PATH [--keep DIR] [FILE...]

FILE arguments add workbooks to the corpus (to check real files by hand). Exits 1 on any difference
that is not one of the reference readers' own mistakes listed in KNOWN.
"""
import argparse
import datetime
import math
import re
import shutil
import subprocess
import sys
import tempfile
import warnings
import zipfile
from pathlib import Path

import openpyxl
import xlrd
import xlwt

import faultfiles

# Where a reference reader is wrong and ours reads as Excel shows it: (file, row, column) -> why.
# Two of the references' mistakes are mended where they read, for every file, rather than listed:
#  - openpyxl 3.0 leaves the escapes "_xHHHH_" of shared and inline strings undecoded (a CR written
#    as "_x000D_"); Excel shows the character.
#  - a negative number in a date format is no date to Excel (it shows "#######" in the 1900 system);
#    openpyxl makes a day before 1899-12-30 of it and xlrd a time of day. Ours reads the number.
KNOWN = {}

ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")

TIMEDELTA = re.compile(r"\[hh?\](:mm(:ss(\.0*)?)?)?|\[mm?\](:ss(\.0*)?)?|\[ss?\](\.0*)?", re.I)


def escaped(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")


def whole_seconds(value):
    """A datetime, time or timedelta rounded to the second, as the dump writes them."""
    if isinstance(value, datetime.timedelta):
        return datetime.timedelta(seconds=round(value.total_seconds()))
    micro = value.microsecond
    value = value.replace(microsecond=0)
    if micro >= 500000:
        if isinstance(value, datetime.time):
            full = datetime.datetime.combine(datetime.date(2000, 1, 1), value) + datetime.timedelta(seconds=1)
            return full.time()
        value += datetime.timedelta(seconds=1)
    return value


def shown(value):
    """A reference reader's value in the dump's form; numbers stay numbers (compared exactly)."""
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, (int, float)):
        return float(value)
    if isinstance(value, datetime.timedelta):
        total = int(whole_seconds(value).total_seconds())
        return f"{total // 3600}:{total % 3600 // 60:02d}:{total % 60:02d}"
    if isinstance(value, datetime.datetime):
        value = whole_seconds(value)
        if value.time() == datetime.time(0, 0):
            return value.strftime("%Y-%m-%d")
        return value.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(value, datetime.date):
        return value.strftime("%Y-%m-%d")
    if isinstance(value, datetime.time):
        return whole_seconds(value).strftime("%H:%M:%S")
    return escaped(str(value))


_from_excel = openpyxl.worksheet._reader.from_excel


def from_excel(value, *args, **kwargs):
    """openpyxl's date conversion, leaving negative serials the numbers they are."""
    return value if value < 0 else _from_excel(value, *args, **kwargs)


openpyxl.worksheet._reader.from_excel = from_excel


def read_xlsx(path):
    """{sheet: {(row, column): value}} by openpyxl. A package whose part names use backslashes is
    read from a copy with the names repaired: openpyxl looks parts up by their exact names."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            book = openpyxl.load_workbook(path, data_only=True)
        except KeyError:
            repaired = Path(tempfile.mkdtemp()) / Path(path).name
            with zipfile.ZipFile(path) as source, zipfile.ZipFile(repaired, "w") as target:
                for info in source.infolist():
                    target.writestr(info.filename.replace("\\", "/"), source.read(info))
            book = openpyxl.load_workbook(repaired, data_only=True)
    sheets = {}
    for sheet in book.worksheets:
        cells = {}
        for (row, column), cell in sheet._cells.items():
            value = cell.value
            if isinstance(value, str) and cell.data_type == "s":
                value = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)
            if value is not None and value != "":
                cells[(row, column)] = shown(value)
        sheets[sheet.title] = cells
    return sheets


def read_xls(path):
    """{sheet: {(row, column): value}} by xlrd; dates by xlrd's own reckoning."""
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = {}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK) or cell.value == "":
                    continue
                if cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    value = bool(cell.value)
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    value = xlrd.error_text_from_code[cell.value]
                elif cell.ctype == xlrd.XL_CELL_DATE and cell.value < 0:
                    value = cell.value
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    xf = book.xf_list[sheet.cell_xf_index(r, c)]
                    code = book.format_map[xf.format_key].format_str.split(";")[0]
                    if TIMEDELTA.search(code):
                        value = datetime.timedelta(days=cell.value)
                    elif cell.value < 1:
                        value = xlrd.xldate.xldate_as_datetime(cell.value, book.datemode).time()
                    else:
                        value = xlrd.xldate.xldate_as_datetime(cell.value, book.datemode)
                else:
                    value = cell.value
                cells[(r + 1, c + 1)] = shown(value)
        sheets[sheet.name] = cells
    return sheets


def dump(lendoractl, path, sheet):
    """Our reader's cells of one sheet, or None when it refuses the file."""
    run = subprocess.run([lendoractl, "sheet", "dump", str(path), "--sheet", sheet], capture_output=True, text=True)
    if run.returncode != 0:
        return None
    cells = {}
    for line in run.stdout.split("\n")[:-1]:
        row, column, value = line.split("\t", 2)
        cells[(int(row), int(column))] = value
    return cells


def agrees(ours, theirs):
    if isinstance(theirs, float):
        try:
            return float(ours) == theirs or (math.isnan(theirs) and math.isnan(float(ours)))
        except ValueError:
            return False
    return ours == theirs


# ---- the corpus ----

def write_openpyxl(folder):
    values = [
        ["书籍编号", "书籍名称", "价格", "入库时间", "可借", "备注"],
        ["TS-0001", "红楼梦", 25.5, datetime.datetime(2024, 3, 15), True, "多行\n文字"],
        ["TS-0002", " 前后空格 ", 0.1 + 0.2, datetime.datetime(2024, 3, 15, 13, 45, 30), False, "tab\there \\ back"],
        [123456789012, "整数", 1e-7, datetime.date(1900, 1, 1), "#N/A", "#DIV/0!"],
        [2 ** 53, "大数", 1e20, datetime.time(8, 30), None, -2.5],
        [1 / 3, "分数", -0.0001, datetime.timedelta(days=10, hours=15, minutes=7, seconds=12), "", "末行"],
    ]
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "书籍资料"
    for r, row in enumerate(values, 1):
        for c, value in enumerate(row, 1):
            if value is not None:
                sheet.cell(r, c, value)
    sheet["D6"].number_format = "[h]:mm:ss"
    sheet["D5"].number_format = "h:mm"
    sheet["D3"].number_format = "yyyy-mm-dd"  # a date-only format over a time of day
    for serial, cell in ((59, "G2"), (60, "G3"), (61, "G4")):
        sheet[cell] = serial
        sheet[cell].number_format = "yyyy/m/d"
    second = book.create_sheet("第二页")
    second["B3"] = "只有一格"
    book.save(folder / "openpyxl-values.xlsx")

    mac = openpyxl.Workbook()
    mac.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    sheet = mac.active
    sheet["A1"] = "日期"
    sheet["A2"] = datetime.datetime(2024, 3, 15, 9, 0)
    sheet["A3"] = datetime.date(1904, 1, 2)
    mac.save(folder / "openpyxl-1904.xlsx")


def write_xlwt(folder):
    for date1904 in (False, True):
        book = xlwt.Workbook(encoding="utf-8")
        book.dates_1904 = date1904
        sheet = book.add_sheet("书籍资料")
        styles = {code: xlwt.easyxf(num_format_str=code) for code in
                  ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "h:mm", "[h]:mm:ss", "0.00", "@")}
        header = ["书籍编号", "书籍名称", "价格", "入库时间", "时长", "可借"]
        for c, name in enumerate(header):
            sheet.write(0, c, name)
        rows = [
            ["TS-0001", "红楼梦", 25.5, (datetime.datetime(2024, 3, 15, 13, 45), "yyyy-mm-dd"), (10.63, "[h]:mm:ss"), True],
            ["TS-0002", "多行\n文字", 0.1 + 0.2, (datetime.datetime(2024, 3, 15, 13, 45, 30), "yyyy-mm-dd hh:mm:ss"),
             (0.5, "h:mm"), False],
            [12345, "tab\tback\\", -7, (datetime.date(1904, 1, 2) if date1904 else datetime.date(1900, 1, 1), "yyyy-mm-dd"),
             (3, "0.00"), None],
            [1 / 3, "中" * 300, 1e-7, None, (42, "@"), None],
        ]
        for r, row in enumerate(rows, 1):
            for c, value in enumerate(row):
                if value is None:
                    continue
                if isinstance(value, tuple):
                    sheet.write(r, c, value[0], styles[value[1]])
                elif isinstance(value, bool):
                    sheet.row(r).set_cell_boolean(c, value)
                else:
                    sheet.write(r, c, value)
        sheet.row(5).set_cell_error(0, 0x2A)  # #N/A (xlwt knows it only by number)
        sheet.row(5).set_cell_error(1, 0x07)
        sheet.write(5, 2, xlwt.Formula("1+2"))
        # Enough distinct texts that the shared-string table goes on in CONTINUE records.
        for i in range(1200):
            sheet.write(10 + i, 0, f"书目条目{i:04d}-{'长' * (i % 7)}")
        other = book.add_sheet("第二页")
        other.write(2, 1, "只有一格")
        book.save(str(folder / ("xlwt-1904.xls" if date1904 else "xlwt-values.xls")))


def corpus(folder, xlsxwriter_program):
    write_openpyxl(folder)
    write_xlwt(folder)
    subprocess.run([xlsxwriter_program, str(folder)], check=True)
    faultfiles.xlsx_files(folder)
    for name, data in faultfiles.xls_files().items():
        (folder / name).write_bytes(data)
    return sorted(p for p in folder.iterdir() if p.suffix in (".xlsx", ".xls"))


def compare(lendoractl, path):
    """The differences of one workbook, as lines (empty when ours and the reference agree), and the
    number of cells compared."""
    try:
        reference = read_xls(path) if path.suffix == ".xls" else read_xlsx(path)
    except Exception as error:  # the reference refuses the file: ours must refuse it too
        ours = subprocess.run([lendoractl, "sheet", "dump", str(path)], capture_output=True, text=True)
        if ours.returncode == 0:
            return [f"{path.name}: the reference refuses it ({error}), ours reads it"], 0
        return [], 0
    problems = []
    compared = 0
    for sheet, theirs in reference.items():
        ours = dump(lendoractl, path, sheet)
        if ours is None:
            problems.append(f"{path.name} [{sheet}]: ours refuses a sheet the reference reads")
            continue
        for at in sorted(set(ours) | set(theirs)):
            compared += 1
            mine, other = ours.get(at), theirs.get(at)
            if mine is not None and other is not None and agrees(mine, other):
                continue
            if (path.name, *at) in KNOWN:
                continue
            problems.append(f"{path.name} [{sheet}] R{at[0]}C{at[1]}: ours {mine!r}, reference {other!r}")
    return problems, compared


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lendoractl", required=True)
    parser.add_argument("--xlsxwriter", required=True)
    parser.add_argument("--keep")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    folder = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="sheet-oracle-"))
    folder.mkdir(parents=True, exist_ok=True)
    files = corpus(folder, args.xlsxwriter) + [Path(f) for f in args.files]
    problems = []
    for path in files:
        found, compared = compare(args.lendoractl, path)
        print(f"{'ok  ' if not found else 'DIFF'} {path.name} ({compared} cells)")
        problems += found
    for line in problems:
        print(line)
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{len(problems)} differences over {len(files)} workbooks")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
