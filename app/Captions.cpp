/*
 * Holds one row per main-window control, naming it by object name and giving its text for each
 * caption set. ApplyCaptions walks the rows through MainWindowCaptions and sets each text by name.
 * NewInquiryLine supplies the log's prompt line on its own. In the CheckBox2 row the English set
 * shows Japanese text and the Japanese set shows English, so the check box always offers the other
 * language.
 */
#include "app/Captions.h"

namespace {

// Control, design text, start-up, English, Japanese.
constexpr TCaption kCaptions[] = {
    {"Button9", "APIキー", "API key", "API key", "APIキー"},
    {"Button10", "モデル", "Model", "Model", "モデル"},
    {"Button8", "プロンプトの確認", "Confirm the prompt", "Confirm the prompt", "プロンプトの確認"},
    {"Button4", "問合せ配列の内容の確認", "Confirm the questions", "Confirm the questions",
     "問合せ配列の内容の確認"},
    {"Button5", "戻ってきた回答の確認", "Confilm the answers", "Confilm the answers",
     "戻ってきた回答の確認"},
    {"Button7", "プロンプト（質問の指示）のセット", "Setting the prompt statement",
     "Setting the prompt statement", "プロンプト（質問の指示）のセット"},
    {"Button13", "前回のプロンプト", "Call the saved prompt", "Call the saved prompt",
     "前回のプロンプト"},
    {"Button1", "データを一つずつ問合せ配列に格納", "Storing questions in the array",
     "Storing questions in the array", "データを一つずつ問合せ配列に格納"},
    {"Button11", "Excelからデータを問合せ配列に格納", "Storing questions from Excel",
     "Storing questions from Excel", "Excelからデータを問合せ配列に格納"},
    {"Button2", "GPTに同じプロンプトを使って一括問合せ", "Batch prompt query to GPT",
     "Inquire to ChatGPT using an array", "GPTに同じプロンプトを使って一括問合せ"},
    {"Button12", "GPTからの回答をExcelに保存", "Write the answers back to Excel",
     "Write the answers back to Excel", "GPTからの回答をExcelに保存"},
    {"CheckBox1", "回答を保存するためExcelを１列増やす", "Add Column for Answers",
     "Add Column for Answers", "回答を保存するためExcelを１列増やす"},
    {"Button3", "問合せや配列の初期化", "Inquiry and array initialization",
     "Inquiry and array initialization", "問合せや配列の初期化"},
    {"Label1", "From User", "From User", "From User", "ユーザーからの質問"},
    {"Button6", "GPTにチャットによる問い合わせ", "Chat query to GPT", "Inquire to ChatGPT",
     "GPTにチャットによる問い合わせ"},
    {"Label2", "From ChatGPT", "From ChatGPT", "From ChatGPT", "GPTからの回答"},
    {"CheckBox2", "日本語に切り替え", "日本語に切り替え", "日本語に切り替え", "Switch to English"},
};

}  // namespace

// The span only views the static array, so it stays valid for the whole run and nothing is copied.
// Its order is the order in which the captions are applied.
std::span<const TCaption> MainWindowCaptions() { return kCaptions; }

// The flag alone picks the language: true gives the Japanese line and false the English one. The
// function knows nothing of which caption set is on screen.
const char* NewInquiryLine(bool japanese) {
  return japanese ? "新しい質問を入力して下さい." : "Please make a new inquiry.";
}
