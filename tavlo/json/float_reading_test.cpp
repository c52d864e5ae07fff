// Every reader of decimal numbers rounds correctly, whatever the length of the text: the
// JSON shortcut, the general notation path, the decoder of included JSON files and the
// expression language's literals, each against a correctly rounding reference.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include "kesso/parser.hpp"
#include "tavlo/document.hpp"
#include "tavlo/json/internal/json_fast_path.hpp"
#include "tavlo/notation/internal/include.hpp"
#include "tavlo/testing/decimal_generator.hpp"
#include "tavlo/testing/describe_for_test.hpp"

namespace tavlo {
namespace {

using testing::DecimalGenerator;
using testing::DecimalShape;
using testing::Describe;
using testing::ReferenceDouble;

// What a reader made of one number text: nullopt when it declined or gave no Float.
using FloatReader = std::function<std::optional<Value>(const std::string& text)>;

// Unwraps the one-element list the readers put around a number. Any other shape gives nullopt, so
// a text split into two items counts as declined and not as a wrong number.
std::optional<Value> firstItem(const Value& v) {
  if (!v.isList() || v.asList().size() != 1) return std::nullopt;
  return v.asList()[0];
}

struct ReaderCase {
  const char* name;
  DecimalShape shape;
  FloatReader read;
  bool mayDecline;  // a shortcut may leave a text to the general path
};

// Runs one reader over 4000 generated texts and compares each result with the reference. The
// reader gets the text as generated, the reference its plain form. An ASSERT failure leaves only
// this function, so the caller still goes on to the remaining readers.
void expectCorrectRounding(const ReaderCase& reader) {
  // Seeding from the name gives each reader its own sequence, which stays the same from run to run
  // with the same standard library.
  DecimalGenerator gen(0x5eed + std::hash<std::string>{}(reader.name), reader.shape);
  std::size_t read = 0;
  for (int i = 0; i < 4000; ++i) {
    const testing::DecimalText number = gen.next();
    const std::optional<double> want = ReferenceDouble(number.plain);
    const std::optional<Value> got = reader.read(number.text);
    if (!got) {
      // Declining is fine for a shortcut, and for any reader when the reference has no double for
      // the number; otherwise it is a failure.
      EXPECT_TRUE(reader.mayDecline || !want) << reader.name << " rejected " << number.text;
      continue;
    }
    if (!want) {
      // With no finite answer to compare, a reader may give some other kind of value, but not a
      // Float such as infinity.
      EXPECT_FALSE(got->isFloat())
          << reader.name << " read an overflowing " << number.text << " as " << Describe(*got);
      continue;
    }
    ++read;
    ASSERT_TRUE(got->isFloat()) << reader.name << ": " << number.text << " gave " << Describe(*got);
    // Compares bit patterns because == would take -0.0 for 0.0 and so miss a lost sign.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got->asFloat()), std::bit_cast<std::uint64_t>(*want))
        << reader.name << ": " << number.text << "\n got  " << Describe(*got) << "\n want "
        << Describe(Value(*want));
  }
  // Declined and overflowing texts are skipped above, so without this a reader that declined
  // everything would pass. More than a quarter of the 4000 must really be compared.
  EXPECT_GT(read, 1000u) << reader.name << " read too few numbers to tell";
}

TEST(FloatReading, EveryReaderRoundsLongDecimalsCorrectly) {
  const DecimalShape json{.exponent = true, .sign = true};
  const DecimalShape notation{
      .exponent = true, .sign = true, .underscores = true, .bareFraction = true};
  const DecimalShape literal{.exponent = false, .sign = false, .underscores = true};
  ParseOptions floats;
  // The second reader captures `floats` by reference, so it has to live as long as `readers` is in
  // use.
  floats.ForceFloat64Numbers = true;
  const ReaderCase readers[] = {
      {"JSON shortcut", json,
       [](const std::string& t) -> std::optional<Value> {
         auto v = UnmarshalPlainJSON("[" + t + "]", ParseOptions{});
         return v ? firstItem(*v) : std::nullopt;
       },
       true},
      {"JSON shortcut reading every number as a float", json,
       [&](const std::string& t) -> std::optional<Value> {
         auto v = UnmarshalPlainJSON("[" + t + "]", floats);
         return v ? firstItem(*v) : std::nullopt;
       },
       true},
      {"general path", notation,
       [](const std::string& t) -> std::optional<Value> {
         Document doc{ParseOptions{}};
         UnmarshalResult r = doc.Unmarshal("[" + t + "]");
         return r.error ? std::nullopt : firstItem(r.value);
       },
       false},
      {"general path on a JSON text", json,
       [](const std::string& t) -> std::optional<Value> {
         Document doc{ParseOptions{}};
         // Puts the list under a map key, so the number is read inside an object member and not at
         // the root as in the case before.
         UnmarshalResult r = doc.Unmarshal("{\"k\": [" + t + "]}");
         if (r.error || !r.value.isMap()) return std::nullopt;
         const Value* k = r.value.asMap().find("k");
         return k ? firstItem(*k) : std::nullopt;
       },
       false},
      {"included JSON", json,
       [](const std::string& t) -> std::optional<Value> {
         DecodeResult r = DecodeJSON("[" + t + "]");
         return r ? firstItem(*r) : std::nullopt;
       },
       false},
      {"expression literal", literal,
       [](const std::string& t) -> std::optional<Value> {
         kesso::ParseResult r = kesso::Parse(t);
         // The whole text must parse to a single literal node. Any other tree gives nullopt, which
         // fails the test here because this reader may not decline.
         if (r.err || !r.ast || r.ast->Type != kesso::NodeLiteral) return std::nullopt;
         return r.ast->Value;
       },
       false},
  };
  for (const ReaderCase& reader : readers) expectCorrectRounding(reader);
}

// Texts reported wrong before; each reader must give the reference's double.
TEST(FloatReading, KnownHardTexts) {
  // The last text lies just above half of the smallest subnormal double, about 4.94e-324, so it
  // must round up to that value and not down to zero. The others carry more digits than a double
  // can hold.
  const char* texts[] = {
      "0.1234567890123456789012345",
      "-0.1234567890123456789012345",
      "0.12345678901234567890123456789e-5",
      "12345678901234567890.123456789",
      "2.4703282292062328e-324",
  };
  for (const char* t : texts) {
    const double want = *ReferenceDouble(t);
    auto fast = UnmarshalPlainJSON(std::string("[") + t + "]", ParseOptions{});
    // The shortcut may decline a text, so it is checked only when it gives a result; the general
    // path below has to read every one.
    if (fast) {
      EXPECT_TRUE(SameValue(*firstItem(*fast), Value(want))) << t << ": " << Describe(*fast);
    }
    UnmarshalResult general = Unmarshal(std::string("[") + t + "]", ParseOptions{});
    ASSERT_FALSE(general.error) << t;
    EXPECT_TRUE(SameValue(*firstItem(general.value), Value(want))) << t;
  }
}

}  // namespace
}  // namespace tavlo
