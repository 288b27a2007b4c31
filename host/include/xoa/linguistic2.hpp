// com.vix.orel.linguistic2: the proofreader and the linguistic service events.
#pragma once

#include <xoa/beans.hpp>
#include <xoa/lang.hpp>

namespace com::vix::orel::linguistic2
{
namespace LinguServiceEventFlags
{
// A proofreader takes a text, a locale and sentence positions in doProofreading and returns a
// ProofreadingResult, whose aErrors lists the findings. Separately, a broadcaster lets listeners
// register for LinguServiceEvent, whose nEvent has room for these flags. The records are copied by
// value, while the objects they refer to are shared through counted references.
constexpr std::int16_t SPELL_CORRECT_WORDS_AGAIN = 1;
constexpr std::int16_t SPELL_WRONG_WORDS_AGAIN = 2;
constexpr std::int16_t HYPHENATE_AGAIN = 4;
constexpr std::int16_t PROOFREAD_AGAIN = 8;
} // namespace LinguServiceEventFlags

// The kind of a finding; proofreading findings have PROOFREADING.
namespace ProofreadingErrorType
{
constexpr std::int32_t SPELLING = 1;
constexpr std::int32_t PROOFREADING = 2;
} // namespace ProofreadingErrorType

struct LinguServiceEvent : lang::EventObject
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.linguistic2.LinguServiceEvent";
    // The flags are distinct bits and can be joined: SPELL_WRONG_WORDS_AGAIN | PROOFREAD_AGAIN is
    // 2 | 8 = 10, so test for one with & and not with ==.
    std::int16_t nEvent = 0;
};

struct SingleProofreadingError
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.linguistic2.SingleProofreadingError";
    std::int32_t nErrorStart = 0;
    std::int32_t nErrorLength = 0;
    // The default 0 is neither SPELLING nor PROOFREADING, so whoever fills in a finding has to set
    // the kind.
    std::int32_t nErrorType = 0;
    OUString aRuleIdentifier;
    OUString aShortComment;
    OUString aFullComment;
    uno::Sequence<OUString> aSuggestions;
    uno::Sequence<beans::PropertyValue> aProperties;

    friend bool operator==(const SingleProofreadingError&,
                           const SingleProofreadingError&) = default;
};

// Declared ahead to break a cycle: ProofreadingResult refers to XProofreader, and XProofreader
// returns ProofreadingResult by value. A Reference member stores just a pointer, so the incomplete
// type is enough.
class XProofreader;

struct ProofreadingResult
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.linguistic2.ProofreadingResult";
    OUString aDocumentIdentifier;
    uno::Reference<uno::XInterface> xFlatParagraph;
    OUString aText;
    lang::Locale aLocale;
    std::int32_t nStartOfSentencePosition = 0;
    std::int32_t nBehindEndOfSentencePosition = 0;
    std::int32_t nStartOfNextSentencePosition = 0;
    uno::Sequence<SingleProofreadingError> aErrors;
    uno::Sequence<beans::PropertyValue> aProperties;
    // Keeps the proofreader alive as long as the result. A proofreader that stored such a result
    // about itself would hold its own count up and not be released.
    uno::Reference<XProofreader> xProofreader;
};

class XSupportedLocales : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.linguistic2.XSupportedLocales";
    using BaseInterface = uno::XInterface;
    virtual uno::Sequence<lang::Locale> getLocales() = 0;
    virtual bool hasLocale(const lang::Locale& locale) = 0;

protected:
    ~XSupportedLocales() = default;
};

class XProofreader : public XSupportedLocales
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.linguistic2.XProofreader";
    using BaseInterface = XSupportedLocales;
    virtual bool isSpellChecker() = 0;
    // The suggested end is separate from nBehindEndOfSentencePosition in the result, so an
    // implementation can report another sentence end than the one passed in.
    virtual ProofreadingResult
    doProofreading(const OUString& documentIdentifier, const OUString& text,
                   const lang::Locale& locale, std::int32_t startOfSentencePosition,
                   std::int32_t suggestedBehindEndOfSentencePosition,
                   const uno::Sequence<beans::PropertyValue>& properties) = 0;
    virtual void ignoreRule(const OUString& ruleIdentifier, const lang::Locale& locale) = 0;
    virtual void resetIgnoreRules() = 0;

protected:
    ~XProofreader() = default;
};

class XLinguServiceEventListener : public lang::XEventListener
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.linguistic2.XLinguServiceEventListener";
    using BaseInterface = lang::XEventListener;
    virtual void processLinguServiceEvent(const LinguServiceEvent& event) = 0;

protected:
    ~XLinguServiceEventListener() = default;
};

class XLinguServiceEventBroadcaster : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME =
        "com.vix.orel.linguistic2.XLinguServiceEventBroadcaster";
    using BaseInterface = uno::XInterface;
    virtual bool
    addLinguServiceEventListener(const uno::Reference<XLinguServiceEventListener>& listener) = 0;
    // References compare by object identity, so a listener can be found again through a different
    // Reference to the same object.
    virtual bool
    removeLinguServiceEventListener(const uno::Reference<XLinguServiceEventListener>& listener) = 0;

protected:
    ~XLinguServiceEventBroadcaster() = default;
};
} // namespace com::vix::orel::linguistic2
