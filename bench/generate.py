#!/usr/bin/env python3
"""Writes a deterministic benchmark input: a Windows-1251 CSV of ROWS rows and its structure.

usage: generate.py ROWS OUT_DIR
Writes OUT_DIR/bench.csv (Windows-1251), OUT_DIR/bench-utf8.csv (the same rows in UTF-8, without
a byte-order mark) and OUT_DIR/bench_structure.csv; then the same rows with one more column each,
in Windows-1251: bench-lines.csv, whose Address holds a quoted line break in one row of fifty
(bench-lines_structure.csv), and bench-memo.csv, whose Notes holds a text of 300 to 2,000
characters in one row of ten for an M field (bench-memo_structure.csv).
Eleven semicolon-separated columns with Cyrillic names, quoted values that hold the delimiter,
two date columns in different forms, an amount written with blank groups and a decimal comma
("1 234,56") for an N field, some empty values and a last column that no field reads and that is
empty in a quarter of the rows (written as a final delimiter, as spreadsheets do).
"""
import os
import sys

LAST = ["Иванов", "Петрова", "Сидоров", "Кузнецова", "Smith", "Ёлкин", "Попов", "Лебедева"]
FIRST = ["Иван", "Мария", "Пётр", "Анна", "John", "Ольга", "Сергей", "Елена"]
CITY = ["Москва", "Санкт-Петербург", "Казань", "Новосибирск", "London", "Екатеринбург"]
COMPANY = ['"Рога и копыта; ООО"', '"""Вектор"" АО"', "Acme Ltd", "", '"Север; Юг и партнёры"']

STRUCTURE = (
    "NameCSV;NameDBF;Type;Size;Default;Convert\r\n"
    "Id;ID;C;10;;\r\n"
    "LastName;LASTNAME;C;30;;UPCASE\r\n"
    "FirstName;FIRSTNAME;C;20;;\r\n"
    "City;CITY;C;25;;\r\n"
    "Company;COMPANY;C;40;;\r\n"
    "Born;BORN;D;8;;\r\n"
    "Registered;REGDATE;D;8;;\r\n"
    "Phone;PHONE;C;16;;\r\n"
    "Email;EMAIL;C;40;;\r\n"
    "Amount;AMOUNT;N;15.2;;\r\n"
    "Source;SOURCE;C;18;BENCH;VIRTUAL\r\n"
)


EXTRA = {
    "lines": ("Address", "ADDRESS;C;60"),
    "memo": ("Notes", "NOTES;M;10"),
}
WORDS = ["счёт", "оплата", "поставка", "договор", "invoice", "склад", "возврат", "акт", "сверка"]


def extra_value(kind, i, r):
    if kind == "lines":
        street = "ул. %s, д. %d" % (CITY[r % len(CITY)], r % 200 + 1)
        if i % 50 == 0:
            return '"%s\r\nкв. %d"' % (street, r % 300 + 1)
        return street
    if i % 10 != 0:
        return ""
    length = 300 + r % 1701
    text = []
    while sum(len(w) + 1 for w in text) < length:
        text.append(WORDS[(r + len(text)) % len(WORDS)])
    return " ".join(text)[:length].rstrip()


def main():
    rows = int(sys.argv[1])
    out_dir = sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "bench_structure.csv"), "wb") as f:
        f.write(STRUCTURE.encode("cp1251"))
    state = 12345
    ansi = open(os.path.join(out_dir, "bench.csv"), "wb", buffering=1 << 20)
    utf8 = open(os.path.join(out_dir, "bench-utf8.csv"), "wb", buffering=1 << 20)

    def write(text):
        ansi.write(text.encode("cp1251"))
        utf8.write(text.encode("utf-8"))

    extras = {}
    for kind, (column, field) in EXTRA.items():
        with open(os.path.join(out_dir, "bench-%s_structure.csv" % kind), "wb") as f:
            f.write((STRUCTURE + "%s;%s;;\r\n" % (column, field)).encode("cp1251"))
        extras[kind] = open(os.path.join(out_dir, "bench-%s.csv" % kind), "wb", buffering=1 << 20)

    def write_extra(kind, text):
        extras[kind].write(text.encode("cp1251"))

    header = "Id;LastName;FirstName;City;Company;Born;Registered;Phone;Email;Amount;Comment"
    with ansi, utf8:
        write(header + "\r\n")
        for kind, (column, _) in EXTRA.items():
            write_extra(kind, header + ";" + column + "\r\n")
        extra_chunks = {kind: [] for kind in EXTRA}
        chunk = []
        for i in range(1, rows + 1):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            r = state >> 8
            born = "%02d.%02d.%04d" % (r % 28 + 1, r % 12 + 1, 1940 + r % 70)
            reg = "" if r % 17 == 0 else "%04d-%02d-%02d" % (2000 + r % 25, r % 12 + 1, r % 28 + 1)
            phone = "" if r % 5 == 0 else "+7 9%02d %03d-%02d-%02d" % (r % 100, r % 1000, r % 97, r % 89)
            cents = (r * 7919 + i) % 1000000000
            amount = "" if r % 31 == 0 else "%s%s,%02d" % (
                "-" if r % 23 == 0 else "", "{:,}".format(cents // 100).replace(",", " "), cents % 100)
            row = ";".join((
                str(i), LAST[r % len(LAST)], FIRST[(r >> 3) % len(FIRST)], CITY[(r >> 5) % len(CITY)],
                COMPANY[(r >> 7) % len(COMPANY)], born, reg, phone,
                "user%d@example.ru" % i, amount, "" if r % 4 == 0 else "note %d" % (r % 1000)))
            chunk.append(row)
            for kind in EXTRA:
                extra_chunks[kind].append(row + ";" + extra_value(kind, i, r))
            if len(chunk) == 10000:
                write("\r\n".join(chunk) + "\r\n")
                chunk = []
                for kind in EXTRA:
                    write_extra(kind, "\r\n".join(extra_chunks[kind]) + "\r\n")
                    extra_chunks[kind] = []
        if chunk:
            write("\r\n".join(chunk) + "\r\n")
            for kind in EXTRA:
                write_extra(kind, "\r\n".join(extra_chunks[kind]) + "\r\n")
    for f in extras.values():
        f.close()


if __name__ == "__main__":
    main()
