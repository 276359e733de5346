// The association group: a document opened through its registered file type.
#include "e2e/e2e.h"

namespace {

// Where file types are registered: for this user, under the key
// HKEY_CURRENT_USER\Software\Classes, which needs no administrator, where
// the shell reads them there (Windows merges that key into
// HKEY_CLASSES_ROOT); in HKEY_CLASSES_ROOT itself where it does not (Wine).
struct Classes {
    HKEY root;
    std::string prefix;
};

// A value of the registry's file types: `key` under `classes`.
bool SetClassesValue(const Classes& classes, const std::string& key, const std::string& value)
{
    HKEY opened = nullptr;
    const std::wstring wide = Wide(value);
    const bool made = RegCreateKeyExW(classes.root, Wide(classes.prefix + key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                      nullptr, &opened, nullptr) == ERROR_SUCCESS &&
                      RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    if (opened != nullptr) RegCloseKey(opened);
    return made;
}

std::string ClassesValue(const std::string& key)
{
    wchar_t value[256];
    LONG size = sizeof value;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, Wide(key).c_str(), value, &size) != ERROR_SUCCESS) return "";
    return Utf8(value);
}

void RemoveClasses(const Classes& classes, const std::string& key)
{
    RegDeleteTreeW(classes.root, Wide(classes.prefix + key).c_str());
}

}  // namespace

// A document opens in the program that its type is registered with, in the
// window that the mode names.
void AssociationGroup()
{
    const std::string type = "ZapuskTest.Document";
    const std::string opener = PlaceProbe(g_work + "\\opener.exe");
    Case("a file type whose open command is the probe");
    const Classes user{HKEY_CURRENT_USER, "Software\\Classes\\"}, machine{HKEY_CLASSES_ROOT, ""};
    Classes classes = user;
    if (!SetClassesValue(user, ".zapusktest", type) || ClassesValue(".zapusktest") != type) {
        RemoveClasses(user, ".zapusktest");
        classes = machine;
    }
    Check(SetClassesValue(classes, ".zapusktest", type) &&
              SetClassesValue(classes, type + "\\shell\\open\\command", Quoted(opener) + " \"%1\""),
          "could not register the file type under " + std::string(classes.root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER\\" : "HKEY_CLASSES_ROOT\\") + classes.prefix);

    const std::string document = "отчёт за год.zapusktest";
    WriteAll(g_work + "\\" + document, "a document\r\n");
    const std::string line = "zapusk " + Quoted(document) + " max";
    Case(line);
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    const std::string record = WaitForRecord(opener);
    Check(Field(record, "show") == "3" && Field(record, "wline").find(document) != std::string::npos,
          "[" + line + "]: the program of its type should have the document, with show 3: [" + record + "]");
    RemoveClasses(classes, type);
    RemoveClasses(classes, ".zapusktest");
}
