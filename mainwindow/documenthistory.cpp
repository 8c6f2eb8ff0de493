/*
 * Keeps whole documents in two stacks, newest at the end, and deletes those still held when
 * dropped, trimmed or destroyed. A caller runs Reserve before Keep, since Keep is noexcept and its
 * push_back must not need to allocate.
 */
#include "mainwindow/documenthistory.h"

#include "mainwindow/memory.h"

#include <algorithm>

DocumentHistory::~DocumentHistory() {
    Drop(Side::Back);
    Drop(Side::Forward);
}

QTextDocument* DocumentHistory::Take(Side side) {
    std::vector<QTextDocument*>& docs = Docs(side);
    if (docs.empty()) {
        return nullptr;
    }
    QTextDocument* doc = docs.back();
    docs.pop_back();
    return doc;
}

void DocumentHistory::Reserve() {
    back_.reserve(back_.size() + 1);
    forward_.reserve(forward_.size() + 1);
}

void DocumentHistory::Keep(Side side, QTextDocument* doc) noexcept {
    Docs(side).push_back(doc);
}

void DocumentHistory::Drop(Side side) {
    for (QTextDocument* doc : Docs(side)) {
        delete doc;
    }
    Docs(side).clear();
}

std::size_t DocumentHistory::BytesOf(const QTextDocument* doc) {
    return memory::ForDocument(static_cast<std::size_t>(doc->characterCount()),
                               static_cast<std::size_t>(doc->blockCount()));
}

std::size_t DocumentHistory::Bytes() const {
    std::size_t bytes = 0;
    for (const auto* docs : {&back_, &forward_}) {
        for (const QTextDocument* doc : *docs) {
            bytes += BytesOf(doc);
        }
    }
    return bytes;
}

// Only back documents are counted and dropped. With a 64 MiB budget, 20 being added and 30
// (oldest) and 25 kept, the total of 75 loses the 30 and stops at 45.
void DocumentHistory::Trim(std::size_t adding, std::size_t current) {
    const std::size_t budget = std::max(current, floor_);
    std::size_t kept = adding;
    for (const QTextDocument* doc : back_) {
        kept += BytesOf(doc);
    }
    auto oldest = back_.begin();
    while (oldest != back_.end() && kept > budget) {
        // The size is read from the document, so it is subtracted before the delete.
        kept -= BytesOf(*oldest);
        delete *oldest;
        ++oldest;
    }
    back_.erase(back_.begin(), oldest);
}
