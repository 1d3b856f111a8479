/*
 * Renders an InputText as the engine's input file: a fixed sequence of headings, each followed by
 * its value, then layer rows, sensor offsets, load and radius, fixed output and regularization
 * choices, and each drop's header, deflection lines and trailer. Values are taken as the strings
 * held, so a test can write malformed ones.
 */
#include "input_text.h"

namespace orva::test {

namespace {

// The items of a zoned line: each after the first starts at the next 14-column zone.
std::string zoned(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    // Pads to the next multiple of 14 even when the text already ends on one: after "1" the next
    // item starts at column 14, after a 14-character item at column 28.
    if (i > 0) s.resize((s.size() / 14 + 1) * 14, ' ');
    s += items[i];
  }
  return s;
}

}  // namespace

std::string InputText::text() const {
  // Unless counts is given, the count line is the layers plus one for the half-space, then the
  // sensors: two layers and ten sensors give "3   10".
  std::vector<std::string> l = {
      "ORVA for Windows Ver2.2",
      "",
      "TITLE OF THE PROJECT",
      title,
      "",
      "NAME OF FILE FOR ITERATION PROCESS",
      title + ".out",
      "",
      "NO. OF LAYERS AND MEASUREMENT POINTS",
      counts.empty() ? std::to_string(layers.size() + 1) + "   " + std::to_string(sensors.size())
                     : counts,
      "",
      "NUMBERS OF TOTAL DATA",
      n_drops,
      "",
      "LAYER PROPERTIES",
      "IFIX    MODULUS(MPa)      MU       THICKNESS(cm)      SLIP RATE"};
  for (const auto& layer : layers) l.push_back(zoned(layer));
  l.push_back(zoned(half_space));
  std::string offsets;
  for (size_t j = 0; j < sensors.size(); ++j) offsets += (j > 0 ? "    " : "") + sensors[j];
  for (std::string s :
       {std::string(""),
        std::string("SENSOR POSITIONS(cm)"),
        offsets,
        std::string(""),
        std::string("STD LOAD AND RADIUS of PLATE"),
        zoned({load, radius}),
        std::string(""),
        std::string("OPTIONS FOR TYPE OF OUTPUT (1--> YES   0--> NO)"),
        std::string("LAYER MODULI,ANALYTICAL DEFLECTIONS,DEFLECTION RATIO"),
        std::string("1  1  1"),
        std::string(""),
        std::string("REGULARIZATION (1--> YES   0--> NO)"),
        std::string("0"),
        std::string(""),
        std::string("REGULARIZATION PARAMETER"),
        std::string("(RECOMMENDED VALUE : LAYERS#<=3 --> 0.001, LAYERS#=>4 --> 0.03)"),
        parameter,
        std::string(""),
        std::string("FWD DEFLECTION DATA(\x83\xca\x82\x8d\x81\x6a")}) {
    l.push_back(s);
  }
  for (const Drop& d : drops) {
    l.push_back(d.header);
    for (const auto& v : d.deflections) l.push_back(v);
    l.push_back(d.trailer);
  }
  std::string out;
  // Every line, the last included, ends in CR LF.
  for (const auto& line : l) out += line + "\r\n";
  return out;
}

}  // namespace orva::test
