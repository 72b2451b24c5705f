#include "frontend/common/codepage_guess.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace folio::archive {

namespace {

constexpr size_t kCzech = 0;  // an index of kLanguageOf
constexpr Language kLanguageOf[] = {Language::kCzech, Language::kSlovak, Language::kEnglish};

// Weights, in rough log-likelihood units.
constexpr double kCommonLetter = 2.0;
constexpr double kLetter = 1.5;
constexpr double kRareLetter = 1.0;
constexpr double kLoanLetter = 0.5;   // accented letters of English loanwords
constexpr double kCapitalLess = 0.5;  // capitals are rarer than small letters
constexpr double kForeignLetter = -4.0;
constexpr double kForeignLetterAlone = -2.0;
constexpr double kSymbolInWord = -5.0;
constexpr double kCaseBreak = -3.0;
constexpr double kBadPlace = -2.0;
constexpr double kCommonWord = 1.0;
// Ties go to Kamenický, then to code page 852: in this reader's texts the
// bytes 176 to 226 are link markers, so a text in code page 852 loses its
// letters there (ě, Á, Í, Ď, Ň, Ů ...), while Kamenický keeps every Czech
// and Slovak letter below 176.
constexpr std::array<double, CodePageCount> kPrior = {0.02, 0.01, 0.0};
// A rival at least this likely against the chosen code page makes the
// choice uncertain.
constexpr double kCloseRatio = 0.5;

// Letter case of the letters that the known code pages can produce.
enum class Case : uint8_t { kNone, kUpper, kLower };

Case CaseOf(char32_t c) {
  if (c >= U'A' && c <= U'Z') return Case::kUpper;
  if (c >= U'a' && c <= U'z') return Case::kLower;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return Case::kUpper;
  if (c >= 0xDF && c <= 0xFF && c != 0xF7) return Case::kLower;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x138 || c == 0x149) return Case::kLower;
    if (c == 0x178) return Case::kUpper;
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return ((c & 1) != 0) == oddUpper ? Case::kUpper : Case::kLower;
  }
  if (c == 0x192) return Case::kLower;
  if (c >= 0x391 && c <= 0x3A9) return Case::kUpper;
  if (c >= 0x3B1 && c <= 0x3C9) return Case::kLower;
  return Case::kNone;
}

bool IsLetter(char32_t c) { return CaseOf(c) != Case::kNone; }

struct Tier {
  std::u32string_view letters;  // small letters and capitals
  double weight;
};

// The letters beyond ASCII of each language, by how common they are.
const std::array<std::vector<Tier>, 3>& Alphabets() {
  static const std::array<std::vector<Tier>, 3> alphabets = {
      std::vector<Tier>{{U"áíéěřčšžýÁÍÉĚŘČŠŽÝ", kCommonLetter}, {U"ůúŮÚ", kLetter}, {U"ňťďóŇŤĎÓ", kRareLetter}},
      std::vector<Tier>{{U"áíéčšžýúÁÍÉČŠŽÝÚ", kCommonLetter},
                        {U"ľťňďôĽŤŇĎÔ", kLetter},
                        {U"äóĺŕÄÓĹŔ", kRareLetter}},
      std::vector<Tier>{{U"éèêëàâäåçïîìôöòûüùÿñæáíóúÇÜÉÄÅÆÖÑ", kLoanLetter}},
  };
  return alphabets;
}

// The weight of a letter in a language, if it belongs to it.
std::optional<double> NativeWeight(size_t language, char32_t c) {
  for (const Tier& tier : Alphabets()[language])
    if (tier.letters.find(c) != std::u32string_view::npos)
      return tier.weight - (CaseOf(c) == Case::kUpper ? kCapitalLess : 0.0);
  return std::nullopt;
}

// Short words that most texts of the language hold.
const std::array<std::vector<std::u32string_view>, 3>& CommonWords() {
  static const std::array<std::vector<std::u32string_view>, 3> words = {
      std::vector<std::u32string_view>{U"a", U"je", U"se", U"na", U"že", U"to", U"ve", U"jsou", U"jsem", U"jako",
                                       U"ale", U"pro", U"když", U"který", U"která", U"které", U"také", U"jak",
                                       U"není", U"už", U"nebo", U"jeho", U"tak", U"si", U"do", U"od", U"po",
                                       U"za", U"ze", U"při", U"jen", U"aby", U"být", U"mají", U"co", U"i"},
      std::vector<std::u32string_view>{U"a", U"je", U"sa", U"na", U"že", U"to", U"vo", U"sú", U"som", U"ako",
                                       U"ale", U"pre", U"keď", U"ktorý", U"ktorá", U"ktoré", U"tiež", U"ak",
                                       U"nie", U"už", U"alebo", U"jeho", U"tak", U"si", U"do", U"od", U"po",
                                       U"za", U"zo", U"pri", U"len", U"aby", U"byť", U"majú", U"čo", U"aj"},
      std::vector<std::u32string_view>{U"the", U"and", U"of", U"to", U"a", U"in", U"is", U"it", U"you", U"that",
                                       U"for", U"with", U"on", U"are", U"this", U"be", U"was", U"as", U"at",
                                       U"or", U"from", U"not", U"have", U"an", U"your", U"we", U"can", U"one",
                                       U"what", U"when", U"its", U"by", U"i"},
  };
  return words;
}

char32_t Small(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  if (CaseOf(c) != Case::kUpper) return c;
  if (c >= 0xC0 && c <= 0xDE) return c + 0x20;
  if (c >= 0x100 && c <= 0x17F) return c == 0x178 ? char32_t(0xFF) : c + 1;
  if (c >= 0x391 && c <= 0x3A9) return c + 0x20;
  return c;
}

// What one letter or symbol beyond ASCII at position i of a decoded run is
// worth in a language.
double CharacterScore(size_t language, const std::u32string& text, size_t i) {
  const char32_t c = text[i];
  const char32_t before = i > 0 ? text[i - 1] : U' ';
  const char32_t after = i + 1 < text.size() ? text[i + 1] : U' ';
  const bool inWord = IsLetter(before) || IsLetter(after);
  const Case letterCase = CaseOf(c);
  if (letterCase == Case::kNone) return inWord ? kSymbolInWord : 0.0;

  double score = 0;
  if (const std::optional<double> weight = NativeWeight(language, c))
    score = *weight;
  else
    score = inWord ? kForeignLetter : kForeignLetterAlone;

  const Case caseBefore = CaseOf(before), caseAfter = CaseOf(after);
  if (letterCase == Case::kUpper && caseBefore == Case::kLower) score += kCaseBreak;
  if (letterCase == Case::kLower && caseBefore == Case::kUpper) {
    const char32_t twoBefore = i > 1 ? text[i - 2] : U' ';
    if (caseAfter == Case::kUpper || (caseAfter == Case::kNone && CaseOf(twoBefore) == Case::kUpper))
      score += kCaseBreak;
  }
  if (language == kCzech) {
    // ě follows only b, d, f, m, n, p, t, v; ů begins no word.
    if (Small(c) == U'ě' && std::u32string_view(U"bdfmnptv").find(Small(before)) == std::u32string_view::npos)
      score += kBadPlace;
    if (Small(c) == U'ů' && !IsLetter(before)) score += kBadPlace;
  }
  return score;
}

// Scores one run of text (a line) through every code page. The code page's
// score takes the language the run reads best in, so that the lines of a
// magazine in several languages each count in their own; the language votes
// go by the run's letters.
void ScoreRun(std::span<const uint8_t> run, std::array<double, CodePageCount>& codePageScores,
              std::array<std::array<double, 3>, CodePageCount>& languageVotes, std::array<bool, 128>& seen,
              uint32_t& evidence) {
  bool any = false;
  for (const uint8_t b : run) {
    if (b >= 128) {
      seen[size_t(b) - 128] = true;
      ++evidence;
      any = true;
    }
  }
  for (size_t p = 0; p < CodePageCount; ++p) {
    std::u32string text;
    text.reserve(run.size());
    // Control codes separate words, whatever their symbols look like.
    for (const uint8_t b : run) text.push_back(b < 32 ? U' ' : DecodeByte(KnownCodePages[p], b));
    std::array<double, 3> letters{}, words{};
    size_t letterCount = 0;
    for (size_t language = 0; language < 3; ++language) {
      if (any)
        for (size_t i = 0; i < text.size(); ++i)
          if (run[i] >= 128) letters[language] += CharacterScore(language, text, i);
      const std::vector<std::u32string_view>& common = CommonWords()[language];
      size_t i = 0;
      letterCount = 0;
      while (i < text.size()) {
        if (!IsLetter(text[i])) {
          ++i;
          continue;
        }
        std::u32string word;
        while (i < text.size() && IsLetter(text[i])) word.push_back(Small(text[i++]));
        letterCount += word.size();
        if (std::find(common.begin(), common.end(), word) != common.end()) words[language] += kCommonWord;
      }
    }
    codePageScores[p] += *std::max_element(letters.begin(), letters.end());
    // A run that reads equally well in two languages ("to", "a") tells none.
    size_t best = 0;
    bool tie = false;
    for (size_t language = 1; language < 3; ++language) {
      const double score = letters[language] + words[language], bestScore = letters[best] + words[best];
      if (score > bestScore) {
        best = language;
        tie = false;
      } else if (score == bestScore) {
        tie = true;
      }
    }
    if (!tie && letters[best] + words[best] > 0) languageVotes[p][best] += double(letterCount);
  }
}

size_t IndexOf(CodePage page) {
  for (size_t p = 0; p < CodePageCount; ++p)
    if (KnownCodePages[p] == page) return p;
  return 0;
}

// The language with the most votes, if any has one.
Language BestLanguage(const std::array<double, 3>& scores) {
  size_t best = 0;
  for (size_t language = 1; language < 3; ++language)
    if (scores[language] > scores[best]) best = language;
  return scores[best] > 0 ? kLanguageOf[best] : Language::kUnknown;
}

}  // namespace

std::string_view LanguageTag(Language language) {
  switch (language) {
    case Language::kCzech: return "cs";
    case Language::kSlovak: return "sk";
    case Language::kEnglish: return "en";
    case Language::kUnknown: break;
  }
  return "";
}

std::string_view LanguageName(Language language) {
  switch (language) {
    case Language::kCzech: return "Czech";
    case Language::kSlovak: return "Slovak";
    case Language::kEnglish: return "English";
    case Language::kUnknown: break;
  }
  return "an unknown language";
}

double CodePageGuess::Likelihood(CodePage which) const { return likelihood[IndexOf(which)]; }
double CodePageGuess::Certainty() const { return Likelihood(page); }

void CodePageGuesser::AddCharacters(std::span<const uint8_t> characters) {
  ScoreRun(characters, score_, votes_, seen_, evidence_);
}

void CodePageGuesser::AddArticle(std::span<const uint8_t> file) {
  FeedArticle(file);
  EndArticle();
}

void CodePageGuesser::FeedArticle(std::span<const uint8_t> block) {
  for (const uint8_t b : block) {
    if (articleEnded_ || articleBytes_ == ArticleBytesWeighed) return;
    ++articleBytes_;
    if (b == '#') {
      articleEnded_ = true;
    } else if (b == 0 || (b >= 176 && b <= 226)) {
      continue;
    } else if (b == 13 || b == 10) {
      AddCharacters(line_);
      line_.clear();
    } else {
      line_.push_back(b);
    }
  }
}

void CodePageGuesser::EndArticle() {
  AddCharacters(line_);
  line_.clear();
  articleBytes_ = 0;
  articleEnded_ = false;
}

void CodePageGuesser::Merge(const CodePageGuesser& other) {
  for (size_t p = 0; p < CodePageCount; ++p) {
    score_[p] += other.score_[p];
    for (size_t language = 0; language < kLanguages; ++language) votes_[p][language] += other.votes_[p][language];
  }
  for (size_t b = 0; b < seen_.size(); ++b) seen_[b] = seen_[b] || other.seen_[b];
  evidence_ += other.evidence_;
}

CodePageGuess CodePageGuesser::Guess() const {
  CodePageGuess guess;
  guess.evidence = evidence_;
  std::array<double, CodePageCount> total{};
  size_t best = 0;
  for (size_t p = 0; p < CodePageCount; ++p) {
    total[p] = score_[p] + kPrior[p];
    if (total[p] > total[best]) best = p;
  }
  double sum = 0;
  for (size_t p = 0; p < CodePageCount; ++p) {
    guess.likelihood[p] = std::exp(total[p] - total[best]);
    sum += guess.likelihood[p];
  }
  for (double& l : guess.likelihood) l /= sum;
  guess.page = KnownCodePages[best];
  guess.language = BestLanguage(votes_[best]);

  // A rival counts only where it reads a letter of the text otherwise: two
  // readings of a lone symbol (· or ˙) leave every word as it is.
  std::optional<size_t> rival;
  for (size_t p = 0; p < CodePageCount; ++p) {
    if (p == best || guess.likelihood[p] < kCloseRatio * guess.likelihood[best]) continue;
    bool differs = false;
    for (size_t b = 0; b < 128 && !differs; ++b) {
      const char32_t mine = DecodeByte(KnownCodePages[best], uint8_t(128 + b));
      const char32_t theirs = DecodeByte(KnownCodePages[p], uint8_t(128 + b));
      differs = seen_[b] && mine != theirs && (IsLetter(mine) || IsLetter(theirs));
    }
    if (differs && (!rival || guess.likelihood[p] > guess.likelihood[*rival])) rival = p;
  }
  if (rival) guess.rival = KnownCodePages[*rival];
  return guess;
}

Language CodePageGuesser::LanguageIn(CodePage page) const { return BestLanguage(votes_[IndexOf(page)]); }

CodePageGuess GuessCodePage(std::span<const uint8_t> characters) {
  CodePageGuesser guesser;
  guesser.AddCharacters(characters);
  return guesser.Guess();
}

Language GuessLanguage(CodePage page, std::span<const uint8_t> characters) {
  CodePageGuesser guesser;
  guesser.AddCharacters(characters);
  return guesser.LanguageIn(page);
}

namespace {

std::string Percent(double likelihood) {
  // Never "100%" while another code page keeps some chance.
  long value = std::lround(likelihood * 100);
  if (value == 100 && likelihood < 1) value = 99;
  return std::to_string(value) + "%";
}

}  // namespace

std::string DescribeGuess(const CodePageGuess& guess) {
  std::string text(CodePageName(guess.page));
  if (guess.evidence == 0)
    text += ": the texts hold no character beyond ASCII, so every code page reads them alike";
  else
    text += ", " + Percent(guess.Certainty()) + " sure from " + std::to_string(guess.evidence) +
            (guess.evidence == 1 ? " character" : " characters") + " beyond ASCII";
  if (guess.language != Language::kUnknown) text += "; mostly " + std::string(LanguageName(guess.language));
  return text;
}

std::string GuessWarning(const CodePageGuess& guess) {
  if (!guess.rival) return {};
  return std::string(CodePageName(*guess.rival)) + " reads the texts almost as well as " +
         std::string(CodePageName(guess.page)) + " (" + Percent(guess.Likelihood(*guess.rival)) + " against " +
         Percent(guess.Certainty()) + ")";
}

}  // namespace folio::archive
