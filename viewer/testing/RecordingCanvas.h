#pragma once
// RecordingCanvas: a print canvas for tests with fixed metrics: a text is 1.2 × its font's size high and
// half its size wide per character (both rounded), whatever the text. It records every drawing call with
// the page it fell on and the font in use; its page size and the answer of Choose are set by the test.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "viewer/PrintCanvas.h"

namespace tesser::testing {

class RecordingCanvas : public IPrintCanvas {
 public:
  enum class Op { Begin, Text, Line, NewPage, End, Abort };
  struct Drawn {
    Op op;
    int page = 0;
    int x = 0, y = 0, x2 = 0, y2 = 0;
    std::string text;  // the text drawn, or the job title of Begin
    TPrintFont font;
  };

  bool Choose(bool print_dialog, const std::string& job_title) override {
    asked_dialog.push_back(print_dialog);
    chosen_title = job_title;
    return choose;
  }
  void SetFont(const TPrintFont& font) override { font_ = font; }
  const TPrintFont& Font() const override { return font_; }
  int TextHeight(const std::string&) override { return static_cast<int>(std::lround(font_.Size * 1.2)); }
  int TextWidth(const std::string& text) override {
    return static_cast<int>(std::lround(static_cast<double>(text.size()) * font_.Size / 2));
  }
  int PageWidth() override { return page_width; }
  int PageHeight() override { return page_height; }

  void BeginDoc(const std::string& job_title) override {
    if (open_) throw std::logic_error("document begun twice");
    open_ = true;
    page_ = 1;
    Record({Op::Begin, page_, 0, 0, 0, 0, job_title, font_});
  }
  void TextOut(int x, int y, const std::string& text) override {
    Check();
    if (fail_on_text == text) throw std::runtime_error("the printer went away");
    Record({Op::Text, page_, x, y, 0, 0, text, font_});
  }
  void Line(int x1, int y1, int x2, int y2) override {
    Check();
    Record({Op::Line, page_, x1, y1, x2, y2, "", font_});
  }
  void NewPage() override {
    Check();
    Record({Op::NewPage, ++page_, 0, 0, 0, 0, "", font_});
  }
  void EndDoc() override {
    Check();
    open_ = false;
    Record({Op::End, page_, 0, 0, 0, 0, "", font_});
  }
  void Abort() override {
    open_ = false;
    Record({Op::Abort, page_, 0, 0, 0, 0, "", font_});
  }

  // The texts drawn, in order.
  std::vector<Drawn> Texts() const {
    std::vector<Drawn> texts;
    for (const Drawn& d : drawn)
      if (d.op == Op::Text) texts.push_back(d);
    return texts;
  }
  // The one text drawn that equals text; fails the test's expectation by throwing when there is not one.
  const Drawn& Find(const std::string& text) const {
    const Drawn* found = nullptr;
    for (const Drawn& d : drawn) {
      if (d.op != Op::Text || d.text != text) continue;
      if (found != nullptr) throw std::logic_error("drawn twice: " + text);
      found = &d;
    }
    if (found == nullptr) throw std::logic_error("not drawn: " + text);
    return *found;
  }
  int Pages() const { return page_; }
  bool Has(Op op) const {
    for (const Drawn& d : drawn)
      if (d.op == op) return true;
    return false;
  }

  int page_width = 600;
  int page_height = 1000;
  bool choose = true;
  std::string fail_on_text;  // a TextOut of this text raises
  std::vector<bool> asked_dialog;
  std::string chosen_title;
  std::vector<Drawn> drawn;

 private:
  void Check() const {
    if (!open_) throw std::logic_error("drawn outside a document");
  }
  void Record(Drawn d) { drawn.push_back(std::move(d)); }

  TPrintFont font_ = kDefaultPrintFont;
  bool open_ = false;
  int page_ = 0;
};

}  // namespace tesser::testing
