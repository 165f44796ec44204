// Reading the user's guide in tests: a page's text, the rows of the table below one of its
// headings, the code spans of a cell and the indented block below a heading.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace docs_pages {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines below the line `heading` up to the next heading; empty when there is none.
inline std::vector<std::string> section_lines(const std::string& page, const std::string& heading) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (inside && line.starts_with("#")) break;
        if (inside) lines.push_back(line);
        if (line == heading) inside = true;
    }
    return lines;
}

// The body rows of the section's first table, each as its cells, trimmed.
inline std::vector<std::vector<std::string>> table_rows(const std::string& page, const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    int seen = 0;
    for (const std::string& line : section_lines(page, heading)) {
        if (!line.starts_with("|")) {
            if (seen > 0) break;
            continue;
        }
        if (++seen <= 2) continue;  // the header and its separator
        std::vector<std::string> cells;
        size_t start = 1;
        for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
            std::string cell = line.substr(start, bar - start);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

// The text of the cell's code spans (`...`), in order.
inline std::vector<std::string> code_spans(const std::string& cell) {
    std::vector<std::string> spans;
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
        const size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        spans.push_back(cell.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return spans;
}

// The section's first indented block (a code block), its lines without the indent.
inline std::string indented_block(const std::string& page, const std::string& heading) {
    std::string block;
    for (const std::string& line : section_lines(page, heading)) {
        if (line.starts_with("    ")) block += line.substr(4) + "\n";
        else if (!line.empty() && !block.empty()) break;
        else if (line.empty() && !block.empty()) block += "\n";
    }
    while (block.ends_with("\n\n")) block.pop_back();
    return block;
}

}  // namespace docs_pages
