// The host's standards: expected results with their limits, standards and collections of
// standards, and the judgement of a value against them.
//
// Stored form (the element the collection saves is named "ExpectedResult"):
//   <ExpectedResult>
//     <Standard ID="IEC" Name="IEC 61223-3-1" Flags="1">
//       <Result Key="ER kVp Avg" Unit="">
//         <High Type="X+(X*Y%)">5</High>      index 0: the value must not lie above it
//         <Low Type="X+(X*Y%)">-5</Low>       index 1: the value must not lie below it
//       </Result>
//     </Standard>
//   </ExpectedResult>
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/DataDocument.h"
#include "host/IExpectedResult.h"
#include "host/IExpectedResultCollection.h"
#include "host/ILimitCalculator.h"
#include "host/IStandard.h"
#include "host/IStandardCollection.h"

namespace host {

// The limit at index from Y of its form; empty when the form needs a set value and there is
// none, or when the form is unknown. Forms: "Y" (and ""), "CV": Y; "X+Y": X + Y;
// "X+(X*Y%)": X + X * Y / 100, X being the set value.
std::optional<double> limitOfForm(const std::string& form, double y, std::optional<double> preset);
bool isLimitForm(const std::string& form);
// Y as stored: an invariant number, optionally followed by "%"; nothing for any other text.
std::optional<double> readLimitValue(std::string text);

class ExpectedResult : public IExpectedResult, public ILimitCalculator {
  public:
    // A stored limit whose form or Y did not read: the load leaves it out, but keeps what it
    // said, so that a row it was meant to judge is not taken for judged. It is saved as it was
    // written (its element's name, form and text), so that a later load tells it again.
    struct UnreadLimit {
        std::string form;
        std::string text;     // as written: with markup when it holds an element
        std::string element;  // "High", "Low", or the misspelled name it stood under
        bool markup = false;  // it held an element: text is its content, saved as markup
    };

    std::string Key() const override { return key_; }
    std::string Unit() const override { return unit_; }
    void Unit(const std::string& unit) override { unit_ = unit; }
    std::string LimitType(std::int32_t index) const override;
    void LimitType(std::int32_t index, const std::string& form) override;
    float Limit(std::int32_t index) const override;
    bool HasLimit(std::int32_t index) const override;
    std::string LimitText(std::int32_t index) const override;
    void Initialize(const std::string& key, const std::string& unit, const std::string& highLimit,
                    const std::string& lowLimit) override;

    float CalculateLimit(float preset, std::int32_t index) override;

    // The stored Y text of a limit, as given ("" for none).
    std::string LimitValue(std::int32_t index) const;
    // Sets Y from text: an invariant number, optionally with a trailing "%"; "" removes the
    // limit. Raises 13 for any other text.
    void LimitValue(std::int32_t index, const std::string& text);
    // The limit at index for this set value, when the form gives one.
    std::optional<double> LimitFor(std::int32_t index, std::optional<double> preset) const;
    // The stored limit at index that did not read, if any; setting a limit's value (above)
    // forgets it.
    const std::optional<UnreadLimit>& Unread(std::int32_t index) const;
    void Unread(std::int32_t index, UnreadLimit limit);

    // Why these stored limits judge nothing as written (a bound written twice, none, the low
    // above the high, the key twice in its standard ...); empty while they judge. They are
    // kept, and saved, but no row is judged by them, nor taken for judged. Never saved itself:
    // reading the stored limits again finds it again.
    const std::string& PassedOver() const { return passedOver_; }
    // namesPlace: the words say where the limits stand, so no message adds Place() to them.
    void PassedOver(std::string why, bool namesPlace = false) {
        passedOver_ = std::move(why);
        passedOverNamesPlace_ = namesPlace;
    }
    bool PassedOverNamesPlace() const { return passedOverNamesPlace_; }
    // Passed over because no row of its key takes its form (a "CV" limit on rows that are no
    // coefficients of variation): every row of its key was meant, and is not taken for judged.
    bool MeantForEveryRow() const { return meantForEveryRow_; }
    void MeantForEveryRow(bool meant) { meantForEveryRow_ = meant; }

    // A bound written again after its first in the stored result: it judges nothing (the
    // result is passed over) but is kept, and saved after the first, as written.
    const std::vector<UnreadLimit>& WrittenAgain() const { return writtenAgain_; }
    void WrittenAgain(UnreadLimit limit) { writtenAgain_.push_back(std::move(limit)); }

    // Where the stored result stood (placeOf); empty for one made in memory.
    const std::string& Place() const { return place_; }
    void Place(std::string place) { place_ = std::move(place); }

    // The names its element and its key were written under ("result", "key" misspelled): a
    // save writes them so, and the results read back pass it over again with the same words.
    const std::string& ElementName() const { return elementName_; }
    const std::string& KeyName() const { return keyName_; }
    void WrittenAs(std::string element, std::string key) {
        elementName_ = std::move(element);
        keyName_ = std::move(key);
    }

    // Read from a second "ExpectedResult" of its element, which is saved again as written:
    // the first's save leaves it out.
    bool SavedApart() const { return savedApart_; }
    void SavedApart(bool apart) { savedApart_ = apart; }

    std::shared_ptr<ExpectedResult> Copy() const { return std::make_shared<ExpectedResult>(*this); }

  private:
    struct LimitEntry {
        std::string form;
        std::string text;
        std::optional<double> y;
        std::optional<UnreadLimit> unread;
    };
    const LimitEntry& entry(std::int32_t index) const;
    LimitEntry& entry(std::int32_t index);

    std::string key_;
    std::string unit_;
    std::array<LimitEntry, 2> limits_;
    std::string passedOver_;
    bool passedOverNamesPlace_ = false;
    bool meantForEveryRow_ = false;
    std::vector<UnreadLimit> writtenAgain_;
    std::string place_;
    std::string elementName_ = "Result";
    std::string keyName_ = "Key";
    bool savedApart_ = false;
};

class Standard : public IStandard {
  public:
    Standard();

    std::string ID() const override { return id_; }
    std::string Name() const override { return name_; }
    std::shared_ptr<IExpectedResultCollection> ExpectedResults() const override;
    void Initialize(const std::string& id, const std::string& name, std::int32_t flags) override;
    void AddExpectedResult(const std::shared_ptr<IExpectedResult>& expectedResult) override;
    std::shared_ptr<IStandard> Clone() const override;
    std::int32_t Evaluate(const std::string& key, float value,
                          const automation::Variant& preset) override;
    // Evaluate by the limits whose form judges accepts (every limit when it is empty): a
    // measurement that a form does not bound is not judged by it.
    std::int32_t EvaluateBy(const std::string& key, float value, const automation::Variant& preset,
                            const std::function<bool(const std::string& form)>& judges) const;

    // How the limits of key meet a row of that key and set value. meant: a limit of a form
    // judges accepts (every form when it is empty) stands for it, or one that did not read
    // (of such a form, or of no known form). unjudged: why one of them cannot judge the row:
    // it did not read, or its form needs a set value the row lacks. The row's own value is
    // the caller's to look at.
    struct Judging {
        bool meant = false;
        std::string unjudged;
    };
    Judging JudgingOf(const std::string& key, const automation::Variant& preset,
                      const std::function<bool(const std::string& form)>& judges) const;

    std::int32_t Flags() const { return flags_; }

    // Stored limits of the standard whose key could not be read (a result without its key):
    // why each judges nothing. A test these limits were meant for is judged on nothing they
    // hold.
    const std::vector<std::string>& Unkeyed() const { return unkeyed_; }
    void AddUnkeyed(std::string why) { unkeyed_.push_back(std::move(why)); }
    // The results without a key as written: a save writes them again, so the results read back
    // leave them out with the same words.
    const std::vector<WrittenElement>& UnkeyedWritten() const { return unkeyedWritten_; }
    void KeepUnkeyed(WrittenElement written) { unkeyedWritten_.push_back(std::move(written)); }

    // Read from a second "ExpectedResult" of its element (see ExpectedResult::SavedApart).
    bool SavedApart() const { return savedApart_; }
    void SavedApart(bool apart) { savedApart_ = apart; }

  private:
    class Results;
    std::vector<std::string> unkeyed_;
    std::vector<WrittenElement> unkeyedWritten_;
    bool savedApart_ = false;
    std::string id_;
    std::string name_;
    std::int32_t flags_ = 0;
    std::shared_ptr<Results> results_;
};

class StandardCollection : public IStandardCollection {
  public:
    std::int32_t Count() const override { return static_cast<std::int32_t>(standards_.size()); }
    std::shared_ptr<IStandard> Item(std::int32_t index, std::string& id,
                                    std::string& name) const override;
    using IStandardCollection::Item;
    void Add(const std::shared_ptr<IStandard>& standard) override;
    std::shared_ptr<IStandardCollection> Clone() const override;
    void Clear() override { standards_.clear(); }
    // Replaces the content by the standards of node. A standard or result that cannot be read
    // is left out and named in the log (and the error reporter when there is no log).
    void Load(const std::shared_ptr<IDataElement>& node,
              const std::shared_ptr<ILoadLog>& log) override;
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) override;
    void UpdateReferences(const std::shared_ptr<ITestElement>& element) override;

  private:
    std::vector<std::shared_ptr<IStandard>> standards_;
};

// While one lives on this thread, stored standards are read as a template holds them, written
// by hand: a result with neither bound there is a mistake. A run's results hold the test's
// default keys bound-less (a standard made for a selection the element had no limits of).
class ReadingTemplate {
  public:
    ReadingTemplate();
    ~ReadingTemplate();
    ReadingTemplate(const ReadingTemplate&) = delete;
    ReadingTemplate& operator=(const ReadingTemplate&) = delete;
    static bool active();

  private:
    bool outer_;
};

// Whether the standard holds a limit (one that did not read counts): a standard a template only
// names, or one made from a test's default keys, holds none.
bool holdsLimits(const IStandard& standard);

// The standard of own spelled like selected but not it (the same ID or the same Name, not
// both) while own holds no limits of selected itself: its limits judge nothing in a run that
// selects selected. Nothing when there is none.
std::shared_ptr<IStandard> misspelledStandard(const std::shared_ptr<IStandardCollection>& own,
                                              const IStandard& selected);

// The standards of a collection by ID and Name, for a pass that looks up many: taken in one
// pass over the collection, each look-up then costs the same however many it holds. Find is
// IStandardCollection::Item(0, id, name): the first standard of that ID and Name, an empty
// text matching any. Standards the pass adds to the collection are added here too.
class StandardLookup {
  public:
    explicit StandardLookup(const std::shared_ptr<IStandardCollection>& standards);

    std::shared_ptr<IStandard> Find(const std::string& id, const std::string& name) const;
    // Whether a standard of exactly that ID and Name is held.
    bool Holds(const std::string& id, const std::string& name) const;
    // Whether a standard of that Name is held (any ID).
    bool HoldsName(const std::string& name) const;
    void Add(const std::shared_ptr<IStandard>& standard);

  private:
    std::vector<std::shared_ptr<IStandard>> all_;               // in collection order
    std::unordered_map<std::string, std::size_t> byIdAndName_;  // the first of each
    std::unordered_map<std::string, std::size_t> byName_;
};

}  // namespace host
