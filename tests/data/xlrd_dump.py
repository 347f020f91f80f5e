"""Dumps an .xls workbook with the independent xlrd reader, one line per item:
  S <tab> sheet name
  C <tab> row <tab> column <tab> T|N <tab> value <tab> bold <tab> italic <tab> rrggbb <tab> font name
Texts are UTF-8 with backslash, tab and line breaks escaped."""
import sys
import xlrd


def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    out = []
    for sheet in book.sheets():
        out.append('S\t' + esc(sheet.name))
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    kind, value = 'T', esc(cell.value)
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    kind, value = 'N', repr(cell.value)
                else:
                    continue
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                rgb = book.colour_map.get(font.colour_index) or (0, 0, 0)
                out.append('C\t%d\t%d\t%s\t%s\t%d\t%d\t%02x%02x%02x\t%s' % (
                    r, c, kind, value, font.bold, font.italic, rgb[0], rgb[1], rgb[2], esc(font.name)))
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))


if __name__ == '__main__':
    main(sys.argv[1])
