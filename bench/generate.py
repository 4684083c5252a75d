#!/usr/bin/env python3
"""Writes a deterministic benchmark input: a Windows-1251 CSV of ROWS rows and its structure.

usage: generate.py ROWS OUT_DIR
Writes OUT_DIR/bench.csv (Windows-1251), OUT_DIR/bench-utf8.csv (the same rows in UTF-8, without
a byte-order mark) and OUT_DIR/bench_structure.csv.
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
    "Phone;PHONE;C;15;;\r\n"
    "Email;EMAIL;C;40;;\r\n"
    "Amount;AMOUNT;N;15.2;;\r\n"
    "Source;SOURCE;C;18;BENCH;VIRTUAL\r\n"
)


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

    with ansi, utf8:
        write("Id;LastName;FirstName;City;Company;Born;Registered;Phone;Email;Amount;Comment\r\n")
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
            chunk.append(";".join((
                str(i), LAST[r % len(LAST)], FIRST[(r >> 3) % len(FIRST)], CITY[(r >> 5) % len(CITY)],
                COMPANY[(r >> 7) % len(COMPANY)], born, reg, phone,
                "user%d@example.ru" % i, amount, "" if r % 4 == 0 else "note %d" % (r % 1000))))
            if len(chunk) == 10000:
                write("\r\n".join(chunk) + "\r\n")
                chunk = []
        if chunk:
            write("\r\n".join(chunk) + "\r\n")


if __name__ == "__main__":
    main()
