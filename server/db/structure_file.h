#pragma once
// The screen description as a text file, one entry a line, so that a dealership can change it
// with an editor and see its change in a diff: the groups, the tabs and fields of the four
// record kinds and the grid columns (tStructure), and the shared choice lists (ListRubrics,
// ListOptions, ListModels). The format is described in the README ("Description de l'écran").
// Pure text: reading checks the lines only; what the database must agree with is checked by
// structure_store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// A row of tStructure. A page (tab) has idNum and leaves the field columns NULL.
struct StructureEntry {
    int line = 0; // in the file read; 0 when it comes from the database
    std::string descInfo;
    std::optional<std::int64_t> idNum; // set: a page
    std::string txtInfo, vInfo;
    std::int64_t tControl = 0, tInfo = 0, left = 0, top = 0, width = 0, height = 0, length = 0,
                 color = 0;
    std::string tag, notNull = "FALSE", enabled = "True", fieldInfo, defval;

    bool page() const { return idNum.has_value(); }
};

struct GroupEntry {
    int line = 0;
    std::string name;
};

// ListRubrics: the entries of one type keep the file's order.
struct ListEntry {
    int line = 0;
    std::string type, text, item = "..";
};

struct OptionEntry {
    int line = 0;
    std::string list, abbr, text;
};

struct ModelEntry {
    int line = 0;
    std::string brand, model;
};

struct StructureDescription {
    std::vector<GroupEntry> groups;
    std::vector<StructureEntry> entries;
    std::vector<ListEntry> lists;
    std::vector<OptionEntry> options;
    std::vector<ModelEntry> models;
};

// The file's text: a fixed heading, then each part in its order. Written again from what it
// reads, a file gives the same text.
std::string writeStructureFile(const StructureDescription& description);

// Reads every line; each malformed one adds a French "ligne N : ..." to `errors`, and the
// lines that could be read are kept.
StructureDescription readStructureFile(std::string_view text, std::vector<std::string>& errors);

// The description every new database is given (server/data/standard_structure.txt, compiled
// into the server).
const std::string& standardStructureText();

} // namespace zelvan
