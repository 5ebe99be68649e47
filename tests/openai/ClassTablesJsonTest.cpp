// A few classes of every family checked by hand against their tables: member names, order
// and types written out literally, and the edge cases of reading and writing that the
// families are known for.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tests/openai/DeclaredClasses.h"
#include "tests/openai/FilledObjects.h"
#include "tests/support/NamedCase.h"

namespace {

// ---- Members, order and types ----

// "string", "integer", "double", "boolean", "object", or "[...]" with the first element's type.
std::string TypeOf(const JsonValue& value) {
  // Maps a value to the word the expected member lists use; numbers are told apart only by a '.'
  // in their text, so 0.0 gives "double" and 0 gives "integer", and a number written as 1e5 would
  // give "integer" too.
  switch (value.GetKind()) {
    case JsonValue::Kind::String:
      return "string";
    case JsonValue::Kind::Number:
      return value.Text().find('.') == std::string::npos ? "integer" : "double";
    case JsonValue::Kind::True:
    case JsonValue::Kind::False:
      return "boolean";
    case JsonValue::Kind::Object:
      return "object";
    case JsonValue::Kind::Array:
      // Only the first element describes an array, nested arrays nest the brackets (examples gives
      // "[[string]]"), and an empty array gives "[]", so the filled objects need a first element
      // in each list for its type to show.
      return "[" + (value.Size() > 0 ? TypeOf(value.At(0)) : std::string()) + "]";
    // Null leaves the switch and takes the return below, which also covers any kind the switch
    // does not name.
    case JsonValue::Kind::Null:
      break;
  }
  return "null";
}

// "name type" for each member of an object of the class with every property set.
template <class C>
std::vector<std::string> MembersWhenEverythingIsSet() {
  // The sampler fills every property of C, the converter turns the object into a JSON tree, and
  // the members are read back by index, so the list gives both the order the writer uses and the
  // JSON type of each value.
  Sampler sampler;
  const auto value = Filled<C>(sampler);
  TJsonConverter converter;
  // ToJsonValue takes a raw pointer; value keeps the object and lives until the list is built.
  const auto tree = ConverterOf<C>::ToJsonValue(converter, value.get());
  std::vector<std::string> members;
  // Index order is the order the writer put the members in.
  for (std::size_t i = 0; i < tree->MemberCount(); ++i) {
    members.push_back(tree->MemberName(i) + " " + TypeOf(tree->MemberValue(i)));
  }
  return members;
}

// Both lists are held as functions so the objects are built and written inside each test rather
// than when the suite is set up; expectedNewObject is what a value-initialized C writes.
struct TableCase : TNamedCase {
  std::function<std::vector<std::string>()> members;
  std::vector<std::string> expectedMembers;
  std::function<std::string()> newObject;
  const char* expectedNewObject;
};

template <class C>
TableCase Table(const char* name, std::vector<std::string> members, const char* newObject) {
  // The first initializer fills the TNamedCase base with the name; members points at the
  // template's instance for C, and newObject writes a value-initialized C.
  return {name, &MembersWhenEverythingIsSet<C>, std::move(members), [] { return Write(C{}); },
          newObject};
}

class ClassTable : public ::testing::TestWithParam<TableCase> {};

// Comparing whole lists fails on a member missing, added, moved or written with another type.
TEST_P(ClassTable, MembersAreWrittenInTableOrderWithTheirTypes) {
  EXPECT_EQ(GetParam().members(), GetParam().expectedMembers);
}

// Unset optional members are left out, so the expected text is what a new object writes on its
// own: every member for some classes, only "model" for a completion request, and "{}" where
// nothing is required.
TEST_P(ClassTable, ANewObjectCarriesTheRequiredMembersOnly) {
  EXPECT_EQ(GetParam().newObject(), GetParam().expectedNewObject);
}

// Points the expectations fix: a completion request writes its token limit as
// "max_completion_tokens" after "suffix"; a new object writes its required lists as [] and
// required nested objects with their own required members, as the edit response's usage with three
// zero counts; moderation categories and scores write all seven members even when new, as false
// and 0.0; a file leaves out status and status_details until set; a fine-tune writes hyperparams
// and its three file lists but not events; and doubles keep a decimal point, 0 as 0.0.
INSTANTIATE_TEST_SUITE_P(
    Families, ClassTable,
    ::testing::Values(
        // Engines, models and completions
        Table<TEngine>("Engine", {"id string", "object string", "created integer", "ready boolean"},
                       R"({"id":"","object":"","created":0,"ready":false})"),
        Table<TModel>("Model", {"id string", "object string", "created integer", "owned_by string"},
                      R"({"id":"","object":"","created":0,"owned_by":""})"),
        Table<TDeleteModelResponse>("DeleteModelResponse",
                                    {"id string", "object string", "deleted boolean"},
                                    R"({"id":"","object":"","deleted":false})"),
        Table<TCreateCompletionRequest>(
            "CompletionRequest",
            {"model string", "prompt string", "suffix string", "max_completion_tokens integer",
             "temperature double", "top_p double", "n integer", "stream boolean",
             "logprobs integer", "echo boolean", "stop string", "presence_penalty double",
             "frequency_penalty double", "best_of integer", "logit_bias object", "user string"},
            R"({"model":""})"),
        Table<TCreateCompletionResponseChoicesItemLogprobs>(
            "CompletionLogprobs",
            {"tokens [string]", "token_logprobs [double]", "top_logprobs [object]",
             "text_offset [integer]"},
            "{}"),
        Table<TCreateCompletionResponse>(
            "CompletionResponse",
            {"id string", "object string", "created integer", "model string", "choices [object]",
             "usage object"},
            R"({"id":"","object":"","created":0,"model":"","choices":[]})"),
        // Edits and images
        Table<TCreateEditRequest>("EditRequest",
                                  {"model string", "input string", "instruction string",
                                   "n integer", "temperature double", "top_p double"},
                                  R"({"model":"","instruction":""})"),
        Table<TCreateEditResponse>(
            "EditResponse",
            {"object string", "created integer", "choices [object]", "usage object"},
            R"({"object":"","created":0,"choices":[],)"
            R"("usage":{"prompt_tokens":0,"completion_tokens":0,"total_tokens":0}})"),
        Table<TCreateImageEditRequest>("ImageEditRequest",
                                       {"image string", "mask string", "prompt string", "n integer",
                                        "size string", "response_format string", "user string"},
                                       R"({"image":"","prompt":""})"),
        Table<TImagesResponse>("ImagesResponse", {"created integer", "data [object]"},
                               R"({"created":0,"data":[]})"),
        // Moderations, search and files
        Table<TCreateModerationResponseResultsItemCategories>(
            "ModerationCategories",
            {"hate boolean", "hate/threatening boolean", "self-harm boolean", "sexual boolean",
             "sexual/minors boolean", "violence boolean", "violence/graphic boolean"},
            R"({"hate":false,"hate/threatening":false,"self-harm":false,"sexual":false,)"
            R"("sexual/minors":false,"violence":false,"violence/graphic":false})"),
        Table<TCreateModerationResponseResultsItemCategoryScores>(
            "ModerationCategoryScores",
            {"hate double", "hate/threatening double", "self-harm double", "sexual double",
             "sexual/minors double", "violence double", "violence/graphic double"},
            R"({"hate":0.0,"hate/threatening":0.0,"self-harm":0.0,"sexual":0.0,)"
            R"("sexual/minors":0.0,"violence":0.0,"violence/graphic":0.0})"),
        Table<TCreateSearchRequest>("SearchRequest",
                                    {"query string", "documents [string]", "file string",
                                     "max_rerank integer", "return_metadata boolean",
                                     "user string"},
                                    R"({"query":""})"),
        Table<TOpenAIFile>(
            "File",
            {"id string", "object string", "bytes integer", "created_at integer", "filename string",
             "purpose string", "status string", "status_details object"},
            R"({"id":"","object":"","bytes":0,"created_at":0,"filename":"","purpose":""})"),
        Table<TCreateSearchResponse>("SearchResponse",
                                     {"object string", "model string", "data [object]"}, "{}"),
        // Answers and classifications
        Table<TCreateAnswerRequest>(
            "AnswerRequest",
            {"model string", "question string", "examples [[string]]", "examples_context string",
             "documents [string]", "file string", "search_model string", "max_rerank integer",
             "temperature double", "logprobs integer", "max_completion_tokens integer",
             "stop string", "n integer", "logit_bias object", "return_metadata boolean",
             "return_prompt boolean", "expand [object]", "user string"},
            R"({"model":"","question":"","examples":[],"examples_context":""})"),
        Table<TCreateClassificationRequest>(
            "ClassificationRequest",
            {"model string", "query string", "examples [[string]]", "file string",
             "labels [string]", "search_model string", "temperature double", "logprobs integer",
             "max_examples integer", "logit_bias object", "return_prompt boolean",
             "return_metadata boolean", "expand [object]", "user string"},
            R"({"model":"","query":""})"),
        Table<TCreateAnswerResponse>("AnswerResponse",
                                     {"object string", "model string", "search_model string",
                                      "completion string", "answers [string]",
                                      "selected_documents [object]"},
                                     "{}"),
        Table<TCreateClassificationResponseSelectedExamplesItem>(
            "ClassificationSelectedExample", {"document integer", "text string", "label string"},
            "{}"),
        // Fine-tunes
        Table<TCreateFineTuneRequest>(
            "FineTuneRequest",
            {"training_file string", "validation_file string", "model string", "n_epochs integer",
             "batch_size integer", "learning_rate_multiplier double", "prompt_loss_weight double",
             "compute_classification_metrics boolean", "classification_n_classes integer",
             "classification_positive_class string", "classification_betas [double]",
             "suffix string"},
            R"({"training_file":""})"),
        Table<TFineTune>(
            "FineTune",
            {"id string", "object string", "created_at integer", "updated_at integer",
             "model string", "fine_tuned_model string", "organization_id string", "status string",
             "hyperparams object", "training_files [object]", "validation_files [object]",
             "result_files [object]", "events [object]"},
            R"({"id":"","object":"","created_at":0,"updated_at":0,"model":"",)"
            R"("fine_tuned_model":"","organization_id":"","status":"","hyperparams":{},)"
            R"("training_files":[],"validation_files":[],"result_files":[]})"),
        Table<TFineTuneEvent>("FineTuneEvent",
                              {"object string", "created_at integer", "level string",
                               "message string"},
                              R"({"object":"","created_at":0,"level":"","message":""})"),
        Table<TListFineTuneEventsResponse>("FineTuneEventListing",
                                           {"object string", "data [object]"},
                                           R"({"object":"","data":[]})"),
        // Embeddings and audio
        Table<TCreateEmbeddingRequest>("EmbeddingRequest",
                                       {"model string", "input string", "user string"},
                                       R"({"model":"","input":""})"),
        Table<TCreateEmbeddingResponse>(
            "EmbeddingResponse", {"object string", "model string", "data [object]", "usage object"},
            R"({"object":"","model":"","data":[],"usage":{"prompt_tokens":0,"total_tokens":0}})"),
        Table<TCreateEmbeddingResponseDataItem>(
            "EmbeddingDataItem", {"index integer", "object string", "embedding [double]"},
            R"({"index":0,"object":"","embedding":[]})"),
        Table<TCreateTranscriptionRequest>("TranscriptionRequest",
                                           {"file string", "model string", "prompt string",
                                            "response_format string", "temperature double",
                                            "language string"},
                                           R"({"file":"","model":""})"),
        Table<TCreateTranslationRequest>("TranslationRequest",
                                         {"file string", "model string", "prompt string",
                                          "response_format string", "temperature double"},
                                         R"({"file":"","model":""})"),
        Table<TCreateTranslationResponse>("TranslationResponse", {"text string"},
                                          R"({"text":""})")),
    CaseName);

// ---- Reading replies and writing them back ----

struct ReadCase : TNamedCase {
  // Points at ReadBack for one class, which reads the JSON into it and writes it again; for input
  // that is not an object the expected text is "none".
  std::string (*readBack)(const std::string&);
  const char* json;
  // Written in table order, not the input's order, so a case also checks where each member lands.
  const char* writtenBack;
};

class ReadingAndWritingBack : public ::testing::TestWithParam<ReadCase> {};

// An exact string comparison, so a member read where it should have been skipped shows up as an
// extra member.
TEST_P(ReadingAndWritingBack, KeepsWhatTheTablesSay) {
  // A number read into a text member keeps its text, as "1" in tokens shows, while true and null
  // read as empty; a fraction or a string where an integer belongs reads as 0.
  EXPECT_EQ(GetParam().readBack(GetParam().json), GetParam().writtenBack);
}

// Expands to the eight scalar members of a new fine-tune, all empty or zero, then the argument and
// the closing brace; the prefix ends with a comma, so the argument must begin with a member, and
// it must be a string literal because the pieces are joined by literal concatenation.
#define QV_FINE_TUNE_BUT(members)                                                           \
  R"({"id":"","object":"","created_at":0,"updated_at":0,"model":"","fine_tuned_model":"",)" \
  R"("organization_id":"","status":"",)" members "}"
// Unlike the fine-tune prefix this one ends without a comma, so the argument starts with a comma
// or is empty: with "" it gives the answer request's four required members alone.
#define QV_ANSWER_REQUEST_BUT(members) \
  R"({"model":"","question":"","examples":[],"examples_context":"")" members "}"

// The expected texts give the reading rules: a list absent from the input keeps its empty list,
// while null or a value of another kind frees it and writes null; an array entry of the wrong kind
// becomes null; a scalar of the wrong kind reads as false, 0 or an empty string, and null text
// reads as empty; open-ended objects such as logit_bias, hyperparams and status_details keep no
// members; an optional nested object given null is left out; and member names match exactly, case
// included.
INSTANTIATE_TEST_SUITE_P(
    Families, ReadingAndWritingBack,
    ::testing::Values(
        // Engines, models and completions
        ReadCase{"ListingFromAnEmptyObjectKeepsItsList", &ReadBack<TListModelsResponse>, "{}",
                 R"({"object":"","data":[]})"},
        ReadCase{"ListingDataNullFreesTheList", &ReadBack<TListModelsResponse>, R"({"data":null})",
                 R"({"object":"","data":null})"},
        ReadCase{"ListingDataOfAnotherKindFreesTheList", &ReadBack<TListEnginesResponse>,
                 R"({"object":"list","data":{"id":"e"}})", R"({"object":"list","data":null})"},
        ReadCase{"ListingEntryThatIsNoObjectIsEmpty", &ReadBack<TListEnginesResponse>,
                 R"({"data":[{"id":"e1","ready":true,"permissions":[]},7]})",
                 R"({"object":"","data":[{"id":"e1","object":"","created":0,"ready":true},null]})"},
        ReadCase{"CompletionChoiceWithLogprobsNull",
                 &ReadBack<TCreateCompletionResponseChoicesItem>, R"({"text":"a","logprobs":null})",
                 R"({"text":"a"})"},
        ReadCase{"CompletionChoiceFromAnEmptyObject",
                 &ReadBack<TCreateCompletionResponseChoicesItem>, "{}", "{}"},
        ReadCase{"CompletionLogprobsReadEachElementByItsType",
                 &ReadBack<TCreateCompletionResponseChoicesItemLogprobs>,
                 R"({"text_offset":[1,2.5,"3",-4],"top_logprobs":[{" a":-0.1},null],)"
                 R"("token_logprobs":[0.5,"x",2],"tokens":["a",1,true,null]})",
                 R"({"tokens":["a","1","",""],"token_logprobs":[0.5,0.0,2.0],)"
                 R"("top_logprobs":[{},null],"text_offset":[1,0,0,-4]})"},
        ReadCase{"CompletionResponseUsageIsOptional", &ReadBack<TCreateCompletionResponse>,
                 R"({"usage":null,"choices":[{"index":0}]})",
                 R"({"id":"","object":"","created":0,"model":"","choices":[{"index":0}]})"},
        // Edits and images
        ReadCase{"EditResponseFromAnEmptyObjectKeepsBothMembers", &ReadBack<TCreateEditResponse>,
                 "{}",
                 R"({"object":"","created":0,"choices":[],)"
                 R"("usage":{"prompt_tokens":0,"completion_tokens":0,"total_tokens":0}})"},
        ReadCase{"EditResponseMembersOfAnotherKindFreeThem", &ReadBack<TCreateEditResponse>,
                 R"({"usage":[1],"choices":null})",
                 R"({"object":"","created":0,"choices":null,"usage":null})"},
        ReadCase{"EditTopLogprobsKeepOnlyTheirCount",
                 &ReadBack<TCreateEditResponseChoicesItemLogprobs>,
                 R"({"top_logprobs":[{"x":-1.5},null]})", R"({"top_logprobs":[{},null]})"},
        ReadCase{"ImageUrlNullSetsItsCompanion", &ReadBack<TImagesResponseDataItem>,
                 R"({"url":null})", R"({"url":""})"},
        // Moderations, search and files
        ReadCase{"ModerationResultWithOnlyFlaggedKeepsEveryCategory",
                 &ReadBack<TCreateModerationResponseResultsItem>, R"({"flagged":true})",
                 R"({"flagged":true,"categories":{"hate":false,"hate/threatening":false,)"
                 R"("self-harm":false,"sexual":false,"sexual/minors":false,"violence":false,)"
                 R"("violence/graphic":false},"category_scores":{"hate":0.0,)"
                 R"("hate/threatening":0.0,"self-harm":0.0,"sexual":0.0,"sexual/minors":0.0,)"
                 R"("violence":0.0,"violence/graphic":0.0}})"},
        ReadCase{
            "CategoriesOfAnotherKindReadFalse",
            &ReadBack<TCreateModerationResponseResultsItemCategories>,
            R"({"hate":"true","self-harm":1,"violence":null,"sexual/minors":true,"Sexual":true})",
            R"({"hate":false,"hate/threatening":false,"self-harm":false,"sexual":false,)"
            R"("sexual/minors":true,"violence":false,"violence/graphic":false})"},
        ReadCase{"ScoresOfAnotherKindReadZero",
                 &ReadBack<TCreateModerationResponseResultsItemCategoryScores>,
                 R"({"hate":"0.5","violence/graphic":0.25,"self-harm":true})",
                 R"({"hate":0.0,"hate/threatening":0.0,"self-harm":0.0,"sexual":0.0,)"
                 R"("sexual/minors":0.0,"violence":0.0,"violence/graphic":0.25})"},
        ReadCase{"ModerationResponseWithoutResultsKeepsItsList",
                 &ReadBack<TCreateModerationResponse>, R"({"id":"modr-1"})",
                 R"({"id":"modr-1","model":"","results":[]})"},
        ReadCase{"ModerationResponseResultsNullFreesTheList", &ReadBack<TCreateModerationResponse>,
                 R"({"results":null})", R"({"id":"","model":"","results":null})"},
        ReadCase{"FileStatusDetailsKeepNoMembers", &ReadBack<TOpenAIFile>,
                 R"({"id":"file-1","status_details":{"error":"bad line"}})",
                 R"({"id":"file-1","object":"","bytes":0,"created_at":0,"filename":"",)"
                 R"("purpose":"","status_details":{}})"},
        ReadCase{"FileStatusDetailsNullIsNone", &ReadBack<TOpenAIFile>,
                 R"({"status":"processed","status_details":null})",
                 R"({"id":"","object":"","bytes":0,"created_at":0,"filename":"","purpose":"",)"
                 R"("status":"processed"})"},
        ReadCase{"FileListingEntryThatIsNoObjectIsEmpty", &ReadBack<TListFilesResponse>,
                 R"({"data":[{"bytes":140},3]})",
                 R"({"object":"","data":[{"id":"","object":"","bytes":140,"created_at":0,)"
                 R"("filename":"","purpose":""},null]})"},
        ReadCase{"SearchResponseFromAnEmptyObjectIsEmpty", &ReadBack<TCreateSearchResponse>, "{}",
                 "{}"},
        // Answers and classifications
        ReadCase{"ExamplesElementThatIsNoArrayIsAnEmptyEntry", &ReadBack<TCreateAnswerRequest>,
                 R"({"examples":[["q","a"],5,["r"]]})",
                 R"({"model":"","question":"","examples":[["q","a"],null,["r"]],)"
                 R"("examples_context":""})"},
        ReadCase{"ExamplesNullFreesTheList", &ReadBack<TCreateAnswerRequest>,
                 R"({"examples":null})",
                 R"({"model":"","question":"","examples":null,"examples_context":""})"},
        ReadCase{"LogitBiasKeepsNoMembers", &ReadBack<TCreateAnswerRequest>,
                 R"({"logit_bias":{"50256":-100}})", QV_ANSWER_REQUEST_BUT(R"(,"logit_bias":{})")},
        ReadCase{"LogitBiasNullIsNone", &ReadBack<TCreateAnswerRequest>, R"({"logit_bias":null})",
                 QV_ANSWER_REQUEST_BUT("")},
        ReadCase{"ExpandOfStringsKeepsOnlyItsLength", &ReadBack<TCreateAnswerRequest>,
                 R"({"expand":["completion","file"]})",
                 QV_ANSWER_REQUEST_BUT(R"(,"expand":[null,null])")},
        ReadCase{"TheTokenLimitIsReadOnlyUnderItsOwnName", &ReadBack<TCreateAnswerRequest>,
                 R"({"max_tokens":5,"MaxTokens":6})", QV_ANSWER_REQUEST_BUT("")},
        ReadCase{"ClassificationExamplesAreOptional", &ReadBack<TCreateClassificationRequest>,
                 R"({"examples":[["a","positive"]],"expand":[{}]})",
                 R"({"model":"","query":"","examples":[["a","positive"]],"expand":[{}]})"},
        ReadCase{"AnswerResponseAnswersNullIsNone", &ReadBack<TCreateAnswerResponse>,
                 R"({"answers":null,"completion":"cmpl-1"})", R"({"completion":"cmpl-1"})"},
        ReadCase{"ClassificationLabelNullSetsItsCompanion",
                 &ReadBack<TCreateClassificationResponse>, R"({"label":null})", R"({"label":""})"},
        // Fine-tunes
        ReadCase{"FineTuneFromAnEmptyObjectKeepsItsFourMembers", &ReadBack<TFineTune>, "{}",
                 QV_FINE_TUNE_BUT(R"("hyperparams":{},"training_files":[],"validation_files":[],)"
                                  R"("result_files":[])")},
        ReadCase{
            "FineTuneMembersOfAnotherKindFreeThem", &ReadBack<TFineTune>,
            R"({"hyperparams":[],"training_files":null,"validation_files":{},"result_files":"x"})",
            QV_FINE_TUNE_BUT(R"("hyperparams":null,"training_files":null,)"
                             R"("validation_files":null,"result_files":null)")},
        ReadCase{"FineTuneHyperparamsKeepNoMembersAndNullTextIsEmpty", &ReadBack<TFineTune>,
                 R"({"hyperparams":{"n_epochs":4},"fine_tuned_model":null})",
                 QV_FINE_TUNE_BUT(R"("hyperparams":{},"training_files":[],"validation_files":[],)"
                                  R"("result_files":[])")},
        ReadCase{"FineTuneEventThatIsNoObjectIsEmpty", &ReadBack<TFineTune>,
                 R"({"events":[{"level":"info"},"x"]})",
                 QV_FINE_TUNE_BUT(R"("hyperparams":{},"training_files":[],"validation_files":[],)"
                                  R"("result_files":[],"events":[{"object":"","created_at":0,)"
                                  R"("level":"info","message":""},null])")},
        ReadCase{"FineTuneListingWithoutDataKeepsItsList", &ReadBack<TListFineTunesResponse>, "{}",
                 R"({"object":"","data":[]})"},
        ReadCase{"EventListingDataOfAnotherKindFreesTheList",
                 &ReadBack<TListFineTuneEventsResponse>, R"({"object":"list","data":"none"})",
                 R"({"object":"list","data":null})"},
        // Embeddings and audio
        ReadCase{"EmbeddingItemWithoutEmbeddingKeepsItsList",
                 &ReadBack<TCreateEmbeddingResponseDataItem>, R"({"index":2})",
                 R"({"index":2,"object":"","embedding":[]})"},
        ReadCase{"EmbeddingNullFreesTheList", &ReadBack<TCreateEmbeddingResponseDataItem>,
                 R"({"embedding":null})", R"({"index":0,"object":"","embedding":null})"},
        ReadCase{"EmbeddingReadsEachElementAsADouble", &ReadBack<TCreateEmbeddingResponseDataItem>,
                 R"({"embedding":[0.25,"x",-1]})",
                 R"({"index":0,"object":"","embedding":[0.25,0.0,-1.0]})"},
        ReadCase{"EmbeddingResponseUsageOfAnotherKindIsNone", &ReadBack<TCreateEmbeddingResponse>,
                 R"({"usage":"x"})", R"({"object":"","model":"","data":[],"usage":null})"},
        ReadCase{"TranscriptionFromAnEmptyObject", &ReadBack<TCreateTranscriptionResponse>, "{}",
                 R"({"text":""})"},
        ReadCase{"TranslationFromAnArrayIsNone", &ReadBack<TCreateTranslationResponse>,
                 R"([{"text":"x"}])", "none"}),
    CaseName);

#undef QV_FINE_TUNE_BUT
#undef QV_ANSWER_REQUEST_BUT

// ---- Writing requests ----

struct WriteCase : TNamedCase {
  // Builds a request through its setters and returns it written; running inside the test keeps a
  // failure with its own case.
  std::function<std::string()> write;
  const char* json;
};

class RequestWriting : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RequestWriting, GivesTheseMembers) { EXPECT_EQ(GetParam().write(), GetParam().json); }

// Each case sets members out of table order and expects them in table order; a member once set is
// written even when zero, empty or an empty list, while unset optional members stay out.
INSTANTIATE_TEST_SUITE_P(
    Families, RequestWriting,
    ::testing::Values(
        WriteCase{"CompletionTokenLimitStandsAfterSuffix",
                  [] {
                    // Setters run out of order; the suffix set to an empty string is still
                    // written, and SetMaxTokens lands under "max_completion_tokens" between suffix
                    // and temperature.
                    TCreateCompletionRequest r;
                    r.SetModel("m");
                    r.SetTemperature(0.5);
                    r.SetMaxTokens(16);
                    r.SetSuffix("");
                    return Write(r);
                  },
                  R"({"model":"m","suffix":"","max_completion_tokens":16,"temperature":0.5})"},
        WriteCase{"CompletionLogitBiasStandsBetweenBestOfAndUser",
                  [] {
                    TCreateCompletionRequest r;
                    r.SetUser("u");
                    // An empty bias object is written as {} between best_of and user; "model"
                    // appears though never set, because a new request always writes it.
                    r.SetLogitBias(std::make_unique<TCreateCompletionRequestLogitBias>());
                    r.SetBestOf(2);
                    return Write(r);
                  },
                  R"({"model":"","best_of":2,"logit_bias":{},"user":"u"})"},
        WriteCase{"ImageCountZeroIsWritten",
                  [] {
                    TCreateImageRequest r;
                    r.SetPrompt("a cat");
                    // Zero is written because it was set; prompt is the only other member here.
                    r.SetN(0);
                    return Write(r);
                  },
                  R"({"prompt":"a cat","n":0})"},
        WriteCase{"SearchDocumentsEmptyListIsWritten",
                  [] {
                    TCreateSearchRequest r;
                    r.SetQuery("q");
                    // An empty list set on purpose is written as [], whereas an unset one is left
                    // out.
                    r.SetDocuments(std::make_unique<stringList>());
                    return Write(r);
                  },
                  R"({"query":"q","documents":[]})"},
        WriteCase{"AnswerTokenLimitStandsBetweenLogprobsAndStop",
                  [] {
                    // The setters run in reverse of the written order; the token limit goes under
                    // "max_completion_tokens" between logprobs and stop, the stop text's line feed
                    // is escaped as \n, and return_metadata comes before return_prompt.
                    TCreateAnswerRequest r;
                    r.SetStop("\n");
                    r.SetMaxTokens(5);
                    r.SetLogprobs(1);
                    r.SetReturnPrompt(true);
                    r.SetReturnMetadata(false);
                    return Write(r);
                  },
                  R"({"model":"","question":"","examples":[],"examples_context":"","logprobs":1,)"
                  R"("max_completion_tokens":5,"stop":"\n","return_metadata":false,)"
                  R"("return_prompt":true})"},
        WriteCase{"ClassificationWritesReturnPromptFirst",
                  [] {
                    // The classification table puts return_prompt before return_metadata, the
                    // opposite of the answer request, so each class keeps its own order.
                    TCreateClassificationRequest r;
                    r.SetReturnMetadata(false);
                    r.SetReturnPrompt(true);
                    return Write(r);
                  },
                  R"({"model":"","query":"","return_prompt":true,"return_metadata":false})"},
        WriteCase{"AnswerExamplesSetToNoneAreNull",
                  [] {
                    TCreateAnswerRequest r;
                    // Setting the examples to none writes null in place of the [] a new answer
                    // request writes.
                    r.SetExamples(nullptr);
                    return Write(r);
                  },
                  R"({"model":"","question":"","examples":null,"examples_context":""})"},
        WriteCase{"FineTuneEpochsZeroIsWritten",
                  [] {
                    TCreateFineTuneRequest r;
                    r.SetTrainingFile("file-1");
                    // A zero epoch count is written once set.
                    r.SetNEpochs(0);
                    return Write(r);
                  },
                  R"({"training_file":"file-1","n_epochs":0})"},
        WriteCase{"EmbeddingUserSetToEmptyIsWritten",
                  [] {
                    TCreateEmbeddingRequest r;
                    r.SetModel("text-embedding-3-small");
                    r.SetInput("x");
                    // An empty user is written once set, after model and input.
                    r.SetUser("");
                    return Write(r);
                  },
                  R"({"model":"text-embedding-3-small","input":"x","user":""})"},
        WriteCase{"TranscriptionTemperatureZeroStandsBeforeLanguage",
                  [] {
                    TCreateTranscriptionRequest r;
                    r.SetLanguage("de");
                    // The zero temperature is written as 0.0, after response_format and before
                    // language.
                    r.SetTemperature(0);
                    r.SetResponseFormat("json");
                    return Write(r);
                  },
                  R"({"file":"","model":"","response_format":"json","temperature":0.0,)"
                  R"("language":"de"})"}),
    CaseName);

// ---- Integers the reader cannot convert ----

// Wherever such a number stands, the reader raises and whatever it read before is freed
// (LeakSanitizer checks this in CI).
TEST(ClassTablesJson, AnUnconvertibleIntegerInANestedMemberRaises) {
  // Each input holds valid members and nested objects before the bad number, so the error comes in
  // the middle of a nested read.
  TJsonConverter converter;
  // created_at is given in exponent form, 1e5, where an integer is read.
  EXPECT_THROW(converter.TFineTuneFromJson(
                   R"({"id":"ft-1","training_files":[{"id":"f"}],"events":[{"created_at":1e5}]})"),
               EConvertError);
  // 2147483648 is 2^31, one past the largest 32-bit signed integer, and it follows a first data
  // item already read.
  EXPECT_THROW(converter.TCreateEmbeddingResponseFromJson(
                   R"({"data":[{"embedding":[1]},{"index":2147483648}]})"),
               EConvertError);
  // An exponent with a capital E and a plus sign, inside the text_offset list after a first offset
  // of 1.
  EXPECT_THROW(converter.TCreateCompletionResponseFromJson(
                   R"({"choices":[{"logprobs":{"tokens":["a"],"text_offset":[1,1E+5]}}]})"),
               EConvertError);
  // -1e-5 is a fraction in exponent form where document holds an integer.
  EXPECT_THROW(converter.TCreateSearchResponseFromJson(R"({"data":[{"document":-1e-5}]})"),
               EConvertError);
}

}  // namespace
