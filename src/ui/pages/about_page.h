// The About page, the last page of the main window's property sheet: the program's
// icon, name and version, a maker line and the legal warning (string 103) in a
// control that stays hidden unless something shows it.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/framework/framework.h"

namespace zentrel::ui {

namespace about_page {
constexpr uint32_t kTemplateId = 132;
constexpr int kWarningTextId = 1008;
constexpr uint32_t kWarningString = 103;
constexpr const char* kVersionText = "Zentrel32 Version 1.06.04";
constexpr const char* kMakerText = "Copyright (C) 2009-2026 Zentrel developers";
}  // namespace about_page

const DialogTemplate& AboutPageTemplate();

// What lets the framework make a page by its class name: the name and a factory.
struct RuntimeClassRecord {
  const char* className;
  std::unique_ptr<CPropertyPage> (*createObject)();
};

class CAboutPage : public CPropertyPage {
 public:
  CAboutPage();

  static const RuntimeClassRecord classCAboutPage;  // "CAboutPage"
  static std::unique_ptr<CPropertyPage> CreateObject();
  virtual const RuntimeClassRecord* GetRuntimeClass() const { return &classCAboutPage; }

  // Runs once, on the page's first showing: the warning text goes into 1008.
  BOOL OnInitDialog() override;
};

}  // namespace zentrel::ui
