// The ECO classifier over the constant table of eco_table.cpp.
#include "frontend/eco.h"

#include "frontend/history.h"

EcoClassifier* eco_classifier = nullptr;

EcoClassifier::EcoClassifier() : EcoClassifier(eco_table) {}

EcoClassifier::EcoClassifier(const EcoRecord* table) {
  for (const EcoRecord* row = table; row->code != nullptr; ++row)
    rows.emplace(row->hash, row);  // emplace keeps an earlier row with this hash
}

EcoClassifier::~EcoClassifier() {}

const EcoRecord* EcoClassifier::find(uint64_t hash) const {
  const auto it = rows.find(hash);
  return it == rows.end() ? nullptr : it->second;
}

void classify(const EcoClassifier& eco, const GameHistory& history, std::string& code, std::string& name) {
  code.clear();
  name.clear();
  for (int i = 0; i < history.count; ++i) {
    const EcoRecord* row = eco.find(history[i].hash);
    if (row == nullptr) continue;
    code = row->code;
    name = row->name ? row->name : "";
  }
}
