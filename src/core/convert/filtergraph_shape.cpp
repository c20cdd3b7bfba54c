/*
 * Works out the frame size a filter graph yields by walking its text once, without running ffmpeg.
 * filterGraphShape splits the graph into chains and steps, parseStep takes a step apart, and
 * scaleSize or boxSize computes the new size, with sizeExpression evaluating the formulas. Sizes
 * pass from chain to chain through a map of labels, so a label must be written before a step reads
 * it. A size that cannot be worked out becomes 0×0 and stays unknown through the steps that
 * follow.
 */
#include "core/convert/filtergraph_shape.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace reelcraft {
namespace {

// A recursive-descent reader of ffmpeg's expression language, limited to what frame sizes use.
class sizeExpression {
 public:
  // Keeps only a view, so the text must outlive the object. pos_ moves forward and is not reset,
  // so one object serves one read().
  sizeExpression(std::string_view text, double iw, double ih) : text_(text), iw_(iw), ih_(ih) {}

  std::optional<double> read() {
    std::optional<double> v = sum();
    skipSpace();
    // Leftover text counts as a failure: "1280px" reads 1280, stops at "px" and gives nullopt. The
    // finite check catches results that overflowed.
    if (!v || pos_ != text_.size() || !std::isfinite(*v)) {
      return std::nullopt;
    }
    return v;
  }

 private:
  void skipSpace() {
    // The cast matters: std::isspace is undefined for negative char values, which non-ASCII bytes
    // can be.
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])) != 0) {
      ++pos_;
    }
  }
  bool take(char c) {
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Operators of equal rank are applied from left to right, so "10-3-2" is 5. A nullopt operand
  // ends the loop and passes up to read().
  std::optional<double> sum() {
    std::optional<double> v = product();
    while (v) {
      if (take('+')) {
        const std::optional<double> r = product();
        v = r ? std::optional<double>(*v + *r) : std::nullopt;
      } else if (take('-')) {
        const std::optional<double> r = product();
        v = r ? std::optional<double>(*v - *r) : std::nullopt;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> product() {
    std::optional<double> v = unary();
    while (v) {
      if (take('*')) {
        const std::optional<double> r = unary();
        v = r ? std::optional<double>(*v * *r) : std::nullopt;
      } else if (take('/')) {
        const std::optional<double> r = unary();
        // Division by zero makes the whole expression unreadable instead of yielding infinity.
        v = r && *r != 0 ? std::optional<double>(*v / *r) : std::nullopt;
      } else {
        break;
      }
    }
    return v;
  }

  // Recursing into itself lets signs stack and follow an operator, as in "2*-3".
  std::optional<double> unary() {
    if (take('-')) {
      const std::optional<double> v = unary();
      return v ? std::optional<double>(-*v) : std::nullopt;
    }
    if (take('+')) {
      return unary();
    }
    return primary();
  }

  std::optional<double> primary() {
    skipSpace();
    if (take('(')) {
      const std::optional<double> v = sum();
      return v && take(')') ? v : std::nullopt;
    }
    if (pos_ < text_.size() &&
        (std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0 || text_[pos_] == '.')) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0 || text_[pos_] == '.')) {
        ++pos_;
      }
      const std::string digits(text_.substr(start, pos_ - start));
      char* end = nullptr;
      const double v = std::strtod(digits.c_str(), &end);
      // The loop above accepts any number of dots; for "1.2.3" strtod stops at the second one, so
      // `end` falls short and the number is rejected.
      return end == digits.c_str() + digits.size() ? std::optional<double>(v) : std::nullopt;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) != 0 || text_[pos_] == '_')) {
      ++pos_;
    }
    const std::string_view name = text_.substr(start, pos_ - start);
    if (name.empty()) {
      return std::nullopt;
    }
    // Tested before the variables, so a name followed by a parenthesis is looked up only as a
    // function.
    if (take('(')) {
      return call(name);
    }
    if (name == "iw" || name == "in_w") {
      return iw_;
    }
    if (name == "ih" || name == "in_h") {
      return ih_;
    }
    // "dar" can equal "a" because the sample aspect ratio is taken as 1 below. With a zero height
    // there is no ratio, and the name is unreadable.
    if ((name == "a" || name == "dar") && ih_ != 0) {
      return iw_ / ih_;
    }
    if (name == "sar") {
      return 1.0;
    }
    return std::nullopt;
  }

  // The arguments up to the closing parenthesis (the opening one is taken).
  std::optional<double> call(std::string_view name) {
    std::vector<double> args;
    // An immediate ")" means no arguments. Otherwise each comma must be followed by a value, so
    // "max(1,)" fails.
    if (!take(')')) {
      do {
        const std::optional<double> v = sum();
        if (!v) {
          return std::nullopt;
        }
        args.push_back(*v);
      } while (take(','));
      if (!take(')')) {
        return std::nullopt;
      }
    }
    // Both helpers give nullopt for a wrong argument count, so "max(1)" is unreadable rather than
    // 1.
    const auto one = [&](double (*f)(double)) -> std::optional<double> {
      return args.size() == 1 ? std::optional<double>(f(args[0])) : std::nullopt;
    };
    const auto two = [&](auto f) -> std::optional<double> {
      return args.size() == 2 ? std::optional<double>(f(args[0], args[1])) : std::nullopt;
    };
    if (name == "trunc") {
      return one([](double x) { return std::trunc(x); });
    }
    if (name == "floor") {
      return one([](double x) { return std::floor(x); });
    }
    if (name == "ceil") {
      return one([](double x) { return std::ceil(x); });
    }
    if (name == "round") {
      return one([](double x) { return std::round(x); });
    }
    if (name == "abs") {
      return one([](double x) { return std::fabs(x); });
    }
    if (name == "max") {
      return two([](double x, double y) { return std::fmax(x, y); });
    }
    if (name == "min") {
      return two([](double x, double y) { return std::fmin(x, y); });
    }
    if (name == "gt") {
      return two([](double x, double y) { return x > y ? 1.0 : 0.0; });
    }
    if (name == "lt") {
      return two([](double x, double y) { return x < y ? 1.0 : 0.0; });
    }
    if (name == "gte") {
      return two([](double x, double y) { return x >= y ? 1.0 : 0.0; });
    }
    if (name == "lte") {
      return two([](double x, double y) { return x <= y ? 1.0 : 0.0; });
    }
    if (name == "eq") {
      return two([](double x, double y) { return x == y ? 1.0 : 0.0; });
    }
    // For 1920×1080, "if(gt(a,1),1280,720)" has a = 1.78, so gt gives 1 and the result is 1280.
    // Both branches were evaluated while the arguments were read, so an unreadable one fails the
    // call even when it is not chosen.
    if (name == "if" && (args.size() == 2 || args.size() == 3)) {
      return args[0] != 0 ? args[1] : (args.size() == 3 ? args[2] : 0.0);
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  double iw_;
  double ih_;
};

// Splits at `sep` where it is outside single quotes and brackets.
std::vector<std::string_view> splitOutside(std::string_view text, char sep) {
  // Quotes protect the commas inside expressions: "scale='min(iw,1280)':-2,fps=25" splits at ','
  // into two steps, not three. Parentheses alone do not protect them. Empty text gives one empty
  // part.
  std::vector<std::string_view> parts;
  bool quoted = false;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == '[') {
      ++depth;
    } else if (!quoted && c == ']') {
      --depth;
    } else if (!quoted && depth == 0 && c == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string unquote(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\'') {
      out.push_back(c);
    }
  }
  return out;
}

// A default-constructed value, 0×0, stands for an unknown size.
struct size2 {
  double w = 0;
  double h = 0;
  bool known() const { return w > 0 && h > 0; }
};

// One filter: its input and output labels, its name and its options (positional ones under
// their index, "0", "1", …).
struct filterStep {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::string name;
  std::map<std::string, std::string, std::less<>> options;

  // A named option wins over a positional one. The pointer refers into the map and is valid only
  // while the step lives and keeps that entry.
  const std::string* option(std::string_view key, std::string_view position) const {
    if (auto it = options.find(key); it != options.end()) {
      return &it->second;
    }
    if (auto it = options.find(position); it != options.end()) {
      return &it->second;
    }
    return nullptr;
  }
};

// Takes the "[label]" groups at the front of `text`.
std::vector<std::string> takeLabels(std::string_view& text) {
  std::vector<std::string> labels;
  // Shortens the caller's view: "[a][b]overlay" yields a and b and leaves "overlay". A bracket
  // that is never closed stays in the text.
  while (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      break;
    }
    labels.emplace_back(text.substr(1, close - 1));
    text.remove_prefix(close + 1);
  }
  return labels;
}

filterStep parseStep(std::string_view text) {
  filterStep step;
  step.inputs = takeLabels(text);
  // Output labels follow the options, outside quotes.
  std::size_t end = text.size();
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      quoted = !quoted;
    } else if (!quoted && text[i] == '[') {
      end = i;
      break;
    }
  }
  std::string_view tail = text.substr(end);
  step.outputs = takeLabels(tail);
  text = text.substr(0, end);

  const std::size_t eq = text.find('=');
  step.name = std::string(text.substr(0, eq));
  if (eq == std::string_view::npos) {
    return step;
  }
  int position = 0;
  for (std::string_view part : splitOutside(text.substr(eq + 1), ':')) {
    const std::size_t keyEnd = part.find('=');
    const std::size_t quote = part.find('\'');
    // An "=" separates a key only when it comes before any quote; one inside a quoted value
    // belongs to the value, and the part is positional.
    if (keyEnd != std::string_view::npos && (quote == std::string_view::npos || keyEnd < quote)) {
      step.options[std::string(part.substr(0, keyEnd))] = unquote(part.substr(keyEnd + 1));
    } else {
      step.options[std::to_string(position)] = unquote(part);
    }
    // Named options take up an index too: in "1280:h=720:x" the last part is stored under "2".
    ++position;
  }
  return step;
}

// ffmpeg's av_rescale: a*b/c rounded to the nearest, halves away from zero.
double rescale(double a, double b, double c) {
  return c == 0 ? 0 : std::round(a * b / c);
}

std::optional<double> sizeOption(const filterStep& step, std::string_view key,
                                 std::string_view alias, std::string_view position,
                                 const size2& in) {
  const std::string* text = step.option(key, position);
  if (text == nullptr) {
    // Indexes are plain numbers, so "-" matches none of them and only the alias is looked up.
    text = step.option(alias, "-");
  }
  if (text == nullptr) {
    return std::nullopt;
  }
  // An expression that cannot be read gives nullopt just as a missing option does; boxSize has to
  // tell the two apart itself.
  return evalSizeExpression(*text, in.w, in.h);
}

size2 scaleSize(const filterStep& step, const size2& in) {
  const std::optional<double> we = sizeOption(step, "w", "width", "0", in);
  const std::optional<double> he = sizeOption(step, "h", "height", "1", in);
  if (!we || !he) {
    return {};
  }
  double w = std::trunc(*we);
  double h = std::trunc(*he);
  // A negative side follows the other's proportions, made a multiple of its magnitude.
  const double fw = w < 0 ? -w : 1;
  const double fh = h < 0 ? -h : 1;
  // With both sides negative neither can follow the other, so the input size is kept.
  if (w < 0 && h < 0) {
    w = in.w;
    h = in.h;
  } else if (w < 0) {
    w = rescale(h, in.w, in.h * fw) * fw;
  } else if (h < 0) {
    h = rescale(w, in.h, in.w * fh) * fh;
  }
  if (w == 0) {
    w = in.w;
  }
  if (h == 0) {
    h = in.h;
  }
  if (const std::string* keep = step.option("force_original_aspect_ratio", "-");
      keep != nullptr && (*keep == "increase" || *keep == "decrease")) {
    // Both candidates are computed before either side changes. For 1920×1080 scaled to 1280×1280,
    // tw is 2276 and th is 720: "decrease" gives 1280×720, "increase" gives 2276×1280.
    const double tw = rescale(h, in.w, in.h);
    const double th = rescale(w, in.h, in.w);
    if (*keep == "increase") {
      w = std::fmax(tw, w);
      h = std::fmax(th, h);
    } else {
      w = std::fmin(tw, w);
      h = std::fmin(th, h);
    }
  }
  return {w, h};
}

size2 boxSize(const filterStep& step, const size2& in, bool pad) {
  std::optional<double> w = sizeOption(step, "w", pad ? "width" : "out_w", "0", in);
  std::optional<double> h = sizeOption(step, "h", pad ? "height" : "out_h", "1", in);
  // A side that was not given defaults to the input's, while one that was given but could not be
  // read stays nullopt and makes the size unknown.
  if (step.option("w", "0") == nullptr && step.option(pad ? "width" : "out_w", "-") == nullptr) {
    w = in.w;
  }
  if (step.option("h", "1") == nullptr && step.option(pad ? "height" : "out_h", "-") == nullptr) {
    h = in.h;
  }
  if (!w || !h) {
    return {};
  }
  // Pad and crop sizes are whole pixels; a pad of 0 keeps the input's side.
  double width = std::trunc(*w);
  double height = std::trunc(*h);
  if (pad && width == 0) {
    width = in.w;
  }
  if (pad && height == 0) {
    height = in.h;
  }
  return {width, height};
}

}  // namespace

std::optional<double> evalSizeExpression(std::string_view expr, double iw, double ih) {
  return sizeExpression(expr, iw, ih).read();
}

// Example for 1440×1080:
// "split[a][b];[a]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080[bg];[b]scale=1280:720[fg];[bg][fg]overlay".
// [a] grows to 1920×1440 and is cropped to 1920×1080; overlay takes its first input, bg, so the
// shape is 1920×1080.
frameShape filterGraphShape(std::string_view graph, std::int64_t width, std::int64_t height) {
  frameShape shape;
  std::map<std::string, size2, std::less<>> labelled;
  const size2 source{static_cast<double>(width), static_cast<double>(height)};
  size2 result = source;
  bool first = true;
  for (std::string_view chainText : splitOutside(graph, ';')) {
    std::vector<size2> current;
    // Only the first chain is fed the source implicitly; a later one gets its size from labels and
    // is unknown without them.
    if (first) {
      current.push_back(source);
      first = false;
    }
    bool lastUnlabelled = true;
    for (std::string_view stepText : splitOutside(chainText, ',')) {
      const filterStep step = parseStep(stepText);
      std::vector<size2> inputs;
      for (const std::string& label : step.inputs) {
        // A label that no earlier step wrote gives an unknown size, not the source's.
        auto it = labelled.find(label);
        inputs.push_back(it == labelled.end() ? size2{} : it->second);
      }
      if (inputs.empty()) {
        inputs = current;
      }
      const size2 in = inputs.empty() ? size2{} : inputs.front();
      // Handled before the size, so the rate and the deinterlace flag are recorded even when the
      // size is unknown.
      if (step.name == "fps") {
        if (const std::string* rate = step.option("fps", "0"); rate != nullptr) {
          shape.FrameRate = *rate;
        }
      } else if (step.name == "yadif" || step.name == "bwdif") {
        shape.Deinterlaced = true;
      }
      size2 out = in;
      if (!in.known()) {
        out = {};
      } else if (step.name == "scale") {
        out = scaleSize(step, in);
      } else if (step.name == "crop") {
        out = boxSize(step, in, false);
      } else if (step.name == "pad") {
        out = boxSize(step, in, true);
      }
      // overlay keeps its first input's size; split copies it; the others keep it.
      current.assign(std::max<std::size_t>(1, step.outputs.size()), out);
      for (const std::string& label : step.outputs) {
        labelled[label] = out;
      }
      lastUnlabelled = step.outputs.empty();
    }
    // A chain that ends in a label feeds another chain; one that ends without a label is the
    // output, and the last such chain decides. An empty graph is a single nameless step and keeps
    // the source size.
    if (lastUnlabelled && !current.empty()) {
      result = current.front();
    }
  }
  // An unknown result leaves both sides at 0, so a caller does not see only one of them set.
  if (result.known()) {
    shape.Width = static_cast<std::int64_t>(result.w);
    shape.Height = static_cast<std::int64_t>(result.h);
  }
  return shape;
}

}  // namespace reelcraft
