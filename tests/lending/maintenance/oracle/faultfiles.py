"""Small workbooks built record by record and part by part, each showing one way spreadsheet
programs write a file that a careless reader gets wrong. tst_workbook checks what our reader makes of
them; sheet_oracle.py checks that openpyxl and xlrd read them the same way.

    python3 faultfiles.py DIR    writes them into DIR (the committed copies live in ../data)
"""
import struct
import sys
import zipfile
from pathlib import Path

# ---- the compound file around a BIFF stream ----


def compound_file(stream_name, stream, mini=False):
    """One stream in a compound file of 512-byte sectors: padded past the 4096-byte cutoff so that it
    lives in ordinary sectors, or (`mini`, as small workbooks are written) kept under the cutoff in
    the 64-byte sectors of the mini stream."""
    sector = 512
    size = len(stream)
    if mini:
        assert size < 4096
        stream = stream + b"\0" * (-size % 64)
    elif size < 4096:
        stream = stream + b"\0" * (4096 - size)
        size = 4096
    data_sectors = (len(stream) + sector - 1) // sector
    body = stream + b"\0" * (data_sectors * sector - len(stream))
    fat_at, dir_at, minifat_at = data_sectors, data_sectors + 1, data_sectors + 2
    fat = [i + 1 for i in range(data_sectors - 1)] + [0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFE]
    if mini:
        fat.append(0xFFFFFFFE)
    fat += [0xFFFFFFFF] * (128 - len(fat))
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, dir_at, 0, 4096, minifat_at if mini else 0xFFFFFFFE, 1 if mini else 0,
                          0xFFFFFFFE, 0)
    header += struct.pack("<I", fat_at) + b"\xFF\xFF\xFF\xFF" * 108

    def entry(name, kind, child, start, length):
        encoded = name.encode("utf-16-le") + b"\0\0"
        return (encoded + b"\0" * (64 - len(encoded)) + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\0" * 36
                + struct.pack("<III", start, length, 0))

    if mini:
        directory = entry("Root Entry", 5, 1, 0, len(stream)) + entry(stream_name, 2, 0xFFFFFFFF, 0, size)
    else:
        directory = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry(stream_name, 2, 0xFFFFFFFF, 0, size)
    directory += (b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
                  + b"\0" * 48) * 2
    out = header + body + struct.pack("<128I", *fat) + directory
    if mini:
        minis = len(stream) // 64
        out += struct.pack("<128I", *([i + 1 for i in range(minis - 1)] + [0xFFFFFFFE] + [0xFFFFFFFF] * (128 - minis)))
    return out


def rec(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def wide(text):
    """A BIFF8 text: compressed when every character fits a byte, else UTF-16."""
    try:
        return b"\0" + text.encode("latin-1")
    except UnicodeEncodeError:
        return b"\1" + text.encode("utf-16-le")


def workbook(sheets, biff8=True, formats=(), date1904=False, codepage=None, sst=(), sst_split=None,
             sheet_bof_version=None, filepass=False):
    """A workbook stream: `sheets` maps names to lists of cell records; `formats` are (id, code)
    pairs, each given a cell style of its own numbered from 16 in order; `sst` the shared strings."""
    version = 0x0600 if biff8 else 0x0500
    globals_ = [rec(0x0809, struct.pack("<HHHHII", version, 5, 0x1234, 1997, 0, 0x0600) if biff8
                    else struct.pack("<HHHH", version, 5, 0x1234, 1993))]
    if filepass:
        globals_.append(rec(0x002F, struct.pack("<HHH", 0, 0x1234, 0x5678)))
    globals_.append(rec(0x0042, struct.pack("<H", codepage or (1200 if biff8 else 1252))))
    globals_.append(rec(0x0022, struct.pack("<H", 1 if date1904 else 0)))
    font = struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0)
    for _ in range(5):
        globals_.append(rec(0x0031, font + (struct.pack("<B", 5) + wide("Arial") if biff8 else b"\5Arial")))
    for fid, code in formats:
        body = struct.pack("<HH", fid, len(code)) + wide(code) if biff8 else struct.pack("<HB", fid, len(code)) + code.encode("latin-1")
        globals_.append(rec(0x041E, body))
    xf_size = 20 if biff8 else 16
    for i in range(16):
        globals_.append(rec(0x00E0, struct.pack("<HHH", 0, 0, 0xFFF5 if i < 15 else 0x0001) + b"\0" * (xf_size - 6)))
    for fid, _ in formats:
        globals_.append(rec(0x00E0, struct.pack("<HHH", 0, fid, 0x0001) + b"\0" * (xf_size - 6)))
    if sst:
        body = struct.pack("<II", len(sst), len(sst))
        for text in sst:
            body += struct.pack("<H", len(text)) + wide(text)
        if sst_split is None:
            globals_.append(rec(0x00FC, body))
        else:
            # The split falls inside a string's characters: the CONTINUE starts with a flags byte.
            cut, flags = sst_split
            globals_.append(rec(0x00FC, body[:cut]))
            globals_.append(rec(0x003C, bytes([flags]) + body[cut:]))
    names = list(sheets)
    bound_at = []
    for name in names:
        bound_at.append(sum(len(r) for r in globals_))
        label = struct.pack("<B", len(name)) + (wide(name) if biff8 else name.encode(codec(codepage)))
        globals_.append(rec(0x0085, struct.pack("<IBB", 0, 0, 0) + label))
    globals_.append(rec(0x000A))
    stream = b"".join(globals_)
    offsets = []
    for name in names:
        offsets.append(len(stream))
        bof_version = sheet_bof_version or version
        bof = rec(0x0809, struct.pack("<HHHHII", bof_version, 0x10, 0x1234, 1997, 0, 0x0600) if bof_version == 0x0600 and biff8
                  else struct.pack("<HHHH", bof_version, 0x10, 0x1234, 1993))
        dims = rec(0x0200, struct.pack("<IIHHH", 0, 100, 0, 20, 0) if biff8 else struct.pack("<HHHHH", 0, 100, 0, 20, 0))
        stream += bof + dims + b"".join(sheets[name]) + rec(0x000A)
    stream = bytearray(stream)
    for at, offset in zip(bound_at, offsets):
        struct.pack_into("<I", stream, at + 4, offset)
    return bytes(stream)


def codec(codepage):
    return {936: "gbk", 1252: "cp1252", None: "cp1252"}[codepage]


def number(row, col, value, xf=15):
    return rec(0x0203, struct.pack("<HHHd", row, col, xf, value))


def label(row, col, text, biff8=True, codepage=None):
    if biff8:
        return rec(0x0204, struct.pack("<HHHH", row, col, 15, len(text)) + wide(text))
    raw = text.encode(codec(codepage))
    return rec(0x0204, struct.pack("<HHHH", row, col, 15, len(raw)) + raw)


def labelsst(row, col, index):
    return rec(0x00FD, struct.pack("<HHHI", row, col, 15, index))


def boolerr(row, col, value, error):
    return rec(0x0205, struct.pack("<HHHBB", row, col, 15, value, 1 if error else 0))


PTG_INT_1 = b"\x1E\x01\x00"  # the formula =1, whose cached result is what counts here


def formula(row, col, result, xf=15):
    return rec(0x0006, struct.pack("<HHH", row, col, xf) + result + struct.pack("<HIH", 0, 0, len(PTG_INT_1)) + PTG_INT_1)


def string(text, biff8=True):
    return rec(0x0207, struct.pack("<H", len(text)) + (wide(text) if biff8 else text.encode("cp1252")))


def formula_number(row, col, value, xf=15):
    return formula(row, col, struct.pack("<d", value), xf)


def formula_special(row, col, kind, value=0):
    return formula(row, col, struct.pack("<BBBBHH", kind, 0, value, 0, 0, 0xFFFF))


def xls_files():
    files = {}
    # Formula cells: their cached results, text from the STRING record after them (past a shared
    # formula's own record), booleans, errors and an empty text.
    shrfmla = rec(0x04BC, struct.pack("<HHBBBBH", 2, 2, 0, 0, 0, 1, len(PTG_INT_1)) + PTG_INT_1)
    files["formula-cached-results.xls"] = workbook({"书籍资料": [
        label(0, 0, "书籍编号"), label(0, 1, "价格"), label(0, 2, "馆藏总量"), label(0, 3, "备注"),
        formula_special(1, 0, 0), string("TS-0001"),
        formula_number(1, 1, 25.5), formula_number(1, 2, 3),
        formula_special(1, 3, 1, 1),
        formula_special(2, 0, 0), shrfmla, string("TS-0002"),
        formula_special(2, 1, 2, 0x2A), formula_special(2, 2, 3),
        formula_special(2, 3, 1, 0),
    ]})
    # Error and boolean cells written as values (BOOLERR), every error code Excel has.
    errors = [0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A]
    files["error-and-boolean-cells.xls"] = workbook({"Sheet1": [
        label(0, 0, "价格"), label(0, 1, "可借")] + [boolerr(1 + i, 0, code, True) for i, code in enumerate(errors)]
        + [boolerr(1, 1, 1, False), boolerr(2, 1, 0, False)]})
    # Excel 95: a four-byte FORMAT record ("@"), sheet BOFs that claim BIFF8 and BIFF5 dimensions, and
    # texts in the workbook's code page.
    files["biff5-text-format-and-sheet-bof-0600.xls"] = compound_file("Book", workbook(
        {"Sheet1": [label(0, 0, "书名", False, 936), label(0, 1, "价格", False, 936),
                    label(1, 0, "红楼梦", False, 936), number(1, 1, 25.5, 16),
                    formula_special(2, 0, 0), string("TS-9", False), number(2, 1, 45000, 17)]},
        biff8=False, codepage=936, formats=[(0x31, "@"), (0xA4, "yyyy-mm-dd")], sheet_bof_version=0x0600))
    # Number formats that make dates, times of day and durations; the 1900 leap-year rule.
    dates = [(0xA4, "yyyy-mm-dd"), (0xA5, "[h]:mm:ss"), (0xA6, "h:mm"), (0xA7, "yyyy\\-mm\\-dd hh:mm:ss"),
             (0xA8, '0.00 "days"')]
    files["date-formats-keep-time-and-days.xls"] = workbook({"Sheet1": [
        label(0, 0, "date only"), label(0, 1, "elapsed"), label(0, 2, "time"), label(0, 3, "date time"),
        label(0, 4, "quoted d"), label(0, 5, "builtin 14"),
        number(1, 0, 45000.75, 16), number(1, 1, 10.63, 17), number(1, 2, 0.5, 18), number(1, 3, 45000.5, 19),
        number(1, 4, 2.5, 20), number(1, 5, 45000, 21),
        number(2, 0, 1, 16), number(3, 0, 59, 16), number(4, 0, 60, 16), number(5, 0, 61, 16),
        number(2, 5, 1.5, 21),
    ]}, formats=dates + [(14, "m/d/yy")])
    files["date1904.xls"] = workbook({"Sheet1": [label(0, 0, "日期"), number(1, 0, 0x1, 16), number(2, 0, 45000, 16)]},
                                     formats=[(0xA4, "yyyy-mm-dd")], date1904=True)
    # Shared strings whose wide characters go on in a CONTINUE record.
    strings = ["书籍编号", "中华人民共和国图书馆", "plain"]
    body = struct.pack("<II", 3, 3) + struct.pack("<H", 4) + wide(strings[0])
    cut = len(body) + 3 + 2 * 4  # inside the second string, after four of its characters
    files["shared-strings-over-continue.xls"] = workbook(
        {"Sheet1": [labelsst(0, 0, 0), labelsst(1, 0, 1), labelsst(2, 0, 2)]}, sst=strings, sst_split=(cut, 1))
    files["password-protected.xls"] = workbook({"Sheet1": [label(0, 0, "x")]}, filepass=True)
    # A workbook small enough for the mini stream, as small files are written.
    files["small-workbook-in-the-mini-stream.xls"] = compound_file("Workbook", workbook(
        {"书目": [label(0, 0, "书籍编号"), label(1, 0, "TS-0001"), number(1, 1, 12.5)]}), mini=True)
    for name, stream in list(files.items()):
        if not stream.startswith(b"\xD0\xCF"):
            files[name] = compound_file("Workbook", stream)
    # Damage: the workbook stream's last sector leads back to its first, a chain without end.
    looped = bytearray(files["formula-cached-results.xls"])
    fat_at = struct.unpack_from("<I", looped, 0x4C)[0]
    struct.pack_into("<I", looped, 512 * (fat_at + 1) + 4 * (fat_at - 1), 0)
    files["sector-chain-in-a-loop.xls"] = bytes(looped)
    return files


# ---- .xlsx parts ----

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPES = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
         'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
         'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/{book}" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.'
         'sheet.main+xml"/><Override PartName="/{sheet}" ContentType="application/vnd.openxmlformats-'
         'officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/{strings}" ContentType="application/'
         'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/{styles}" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')


def xlsx(path, rows, strings=(), formats=(), workbook_pr='<workbookPr/>', ext='', folder="xl", separator="/"):
    """One worksheet "Sheet1"; `rows` is the sheetData's inner XML, `formats` (id, code) number formats,
    each given a cell style numbered from 1 in order."""
    book = f"{folder}/workbook.xml"
    parts = {
        "[Content_Types].xml": TYPES.format(book=book, sheet=f"{folder}/worksheets/sheet1.xml",
                                            strings=f"{folder}/sharedStrings.xml", styles=f"{folder}/styles.xml"),
        "_rels/.rels": f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                       f'Type="{REL}/officeDocument" Target="{book}"/></Relationships>',
        book: f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{REL}">{workbook_pr}<sheets>'
              f'<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>{ext}</workbook>',
        f"{folder}/_rels/workbook.xml.rels":
            f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG}"><Relationship Id="rId1" '
            f'Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" '
            f'Type="{REL}/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" '
            f'Type="{REL}/styles" Target="styles.xml"/></Relationships>',
        f"{folder}/worksheets/sheet1.xml": f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}">'
                                           f'<sheetData>{rows}</sheetData></worksheet>',
        f"{folder}/sharedStrings.xml": f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}" count="{len(strings)}"'
                                       f' uniqueCount="{len(strings)}">' + "".join(f"<si><t xml:space=\"preserve\">{s}</t></si>" for s in strings)
                                       + "</sst>",
        f"{folder}/styles.xml": f'<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{MAIN}"><numFmts count="{len(formats)}">'
                                + "".join(f'<numFmt numFmtId="{i}" formatCode="{c}"/>' for i, c in formats)
                                + '</numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
                                  '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
                                  '<borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0"/>'
                                  f'</cellStyleXfs><cellXfs count="{len(formats) + 1}"><xf numFmtId="0" xfId="0"/>'
                                + "".join(f'<xf numFmtId="{i}" xfId="0" applyNumberFormat="1"/>' for i, _ in formats)
                                + "</cellXfs></styleSheet>",
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name if name.startswith("[") else name.replace("/", separator), text.encode("utf-8"))


def xlsx_files(folder):
    made = []

    def out(name):
        made.append(name)
        return folder / name

    # A title row given only a height above the header.
    xlsx(out("formatted-empty-first-row.xlsx"),
         '<row r="1" ht="78" customHeight="1"/><row r="2"><c r="A2" t="inlineStr"><is><t>书籍编号</t></is></c>'
         '<c r="B2" t="inlineStr"><is><t>价格</t></is></c></row><row r="3"><c r="A3" t="inlineStr"><is><t>TS1</t>'
         '</is></c><c r="B3"><v>12.5</v></c></row>')
    xlsx(out("nothing-at-all.xlsx"), '<row r="1" ht="30" customHeight="1"/>')
    # Excel 2013 and later: an x15:workbookPr inside extLst after the real one.
    xlsx(out("date1904-with-x15-workbookpr.xlsx"),
         '<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1" s="1"><v>45000.5</v></c></row>',
         formats=[(164, "yyyy-mm-dd hh:mm:ss")], workbook_pr='<workbookPr date1904="1"/>',
         ext='<extLst><ext uri="{140A7A9A-3B6A-4B11-BE77-1E8F5E1A1D3E}" xmlns:x15="http://schemas.microsoft.com/'
             'office/spreadsheetml/2010/11/main"><x15:workbookPr chartTrackingRefBase="1"/></ext></extLst>')
    xlsx(out("cell-values-as-writers-put-them.xlsx"),
         '<row r="1"><c r="A1" t="inlineStr"><is><t><![CDATA[in <CDATA> & raw]]></t></is></c>'
         '<c r="B1" t="s"><v/></c><c r="C1" t="s"><v>1</v></c><c r="D1" t="d"><v>2023-03-15T00:00:00Z</v></c>'
         '<c r="E1" t="d"><v>2023-03-15T12:30:45</v></c><c r="F1" s="1"><v>0.5</v></c>'
         '<c r="G1" s="2"><v>10.63</v></c><c r="H1" s="3"><v>1</v></c><c r="I1" s="3"><v>59</v></c>'
         '<c r="J1" s="3"><v>60</v></c><c r="K1" s="3"><v>61</v></c><c r="L1" t="inlineStr"><is><t>two\r\nlines</t>'
         '</is></c><c r="M1" t="b"><v>1</v></c><c r="N1" t="e"><v>#N/A</v></c><c r="O1" s="4"><v>45000.75</v></c>'
         '<c r="P1" t="str"><f>A1</f><v>cached</v></c></row>',
         strings=["first", "line one\r\nline two"], formats=[(164, "h:mm"), (165, "[h]:mm:ss"), (166, "yyyy-mm-dd"),
                                                              (167, "yyyy/m/d")])
    xlsx(out("part-names-with-backslashes.xlsx"),
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>7</v></c></row>', strings=["书名"], separator="\\")
    xlsx(out("workbook-at-another-path.xlsx"),
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>7</v></c></row>', strings=["书名"], folder="data/book")
    return made


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in xls_files().items():
        (folder / name).write_bytes(data)
    xlsx_files(folder)


if __name__ == "__main__":
    main()
