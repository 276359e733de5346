// The texts of the about and help boxes. This file is UTF-8 and is compiled
// with -fexec-charset=CP1251, so the program holds them as Windows-1251
// bytes, lines joined by CR LF and none after the last line.
#include "texts.h"

#define NEWLINE "\r\n"

const std::string_view kAboutText =
    "ZAPUSK" NEWLINE
    "" NEWLINE
    "© Проект ZAPUSK, 2026" NEWLINE
    "Автор: участники проекта ZAPUSK";

const std::string_view kHelpText =
    "Открытие указанного файла в отдельном окне с указанием режима." NEWLINE
    "" NEWLINE
    "ZAPUSK [диск:][путь]имя_файла [режим]" NEWLINE
    "" NEWLINE
    "Если имя файла содержат пробелы, то заключите его в кавычки." NEWLINE
    "В качестве имени файла может выступать файл любого типа." NEWLINE
    "" NEWLINE
    "Режим указывает способ отображения:" NEWLINE
    "NORM - нормальное окно (параметр по умолчанию)" NEWLINE
    "MAX - окно максимального размера" NEWLINE
    "MIN - окно свернуто" NEWLINE
    "HIDE - окно не отображается" NEWLINE
    "" NEWLINE
    "Команда может как запускать программы, так и открывать любые файлы." NEWLINE
    "При открытии файла, файл передается в ту программу, к которой привязано его расширение." NEWLINE
    "" NEWLINE
    "Пример 1:" NEWLINE
    "ZAPUSK document.doc" NEWLINE
    "Откроет файл \"document.doc\" в MS Word." NEWLINE
    "" NEWLINE
    "Пример 2:" NEWLINE
    "ZAPUSK proga.bat HIDE" NEWLINE
    "Запустит bat-файл \"proga.bat\", не создавая для него нового окна (консоли).";
