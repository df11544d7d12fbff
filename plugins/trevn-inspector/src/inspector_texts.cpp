/*
 * Supplies the wording of the inspector window as one constant table and hands it out as a
 * read-only view. The row builders pass that view, a language column and an English text to the
 * shared translation function, so the English entry is both the key and the text shown in English.
 * A wording changed here therefore has to change in the same way where it is used, down to the
 * last full stop. Placeholders such as {0} stand where each language needs them, so a translation
 * may move one but has to keep it, or the count, date or tag would vanish from the row.
 */
#include "inspector_texts.h"

#include <iterator>

namespace inspector {
namespace {

// English, fr, de, es, zh-Hans, zh-Hant, ja, ko, pl.
constexpr trevn::i18n::PluginTextRow kInspectorTexts[] = {
    {"Inspector", "Inspecteur", "Inspektor", "Inspector", "检查器", "檢查器", "インスペクター",
     "검사기", "Inspektor"},
    {"Date", "Date", "Datum", "Fecha", "日期", "日期", "日付", "날짜", "Data"},
    {"Refresh", "Actualiser", "Aktualisieren", "Actualizar", "刷新", "重新整理", "更新",
     "새로 고침", "Odśwież"},
    {"Read when the window opens, at a new date (at most once a second), at another province "
     "view and with Refresh.",
     "Lu à l'ouverture de la fenêtre, à chaque nouvelle date (au plus une fois par seconde), à "
     "une autre vue de province et avec Actualiser.",
     "Gelesen beim Öffnen des Fensters, bei einem neuen Datum (höchstens einmal pro Sekunde), "
     "bei einer anderen Provinzansicht und mit Aktualisieren.",
     "Se lee al abrir la ventana, en cada fecha nueva (como mucho una vez por segundo), al abrir "
     "otra vista de provincia y con Actualizar.",
     "在窗口打开时、日期变化时（每秒最多一次）、打开另一个省份视图时以及点击“刷新”时读取。",
     "在視窗開啟時、日期變化時（每秒最多一次）、開啟另一個省份檢視時以及點擊「重新整理」時讀取。",
     "ウィンドウを開いたとき、日付が変わったとき（最大で毎秒1回）、別の州ビューを開いたとき、「更新"
     "」を押したときに読み取ります。",
     "창을 열 때, 날짜가 바뀔 때(최대 1초에 한 번), 다른 프로빈스 보기를 열 때, 새로 고침을 누를 "
     "때 읽습니다.",
     "Odczyt przy otwarciu okna, przy nowej dacie (najwyżej raz na sekundę), przy innym widoku "
     "prowincji i po kliknięciu Odśwież."},
    {"No game is running.", "Aucune partie en cours.", "Es läuft kein Spiel.",
     "No hay ninguna partida en curso.", "没有正在进行的游戏。", "沒有正在進行的遊戲。",
     "ゲームが実行されていません。", "진행 중인 게임이 없습니다.",
     "Żadna gra nie jest uruchomiona."},
    {"Open a province's view to see it and its owner here.",
     "Ouvrez la vue d'une province pour la voir ici avec son propriétaire.",
     "Öffnen Sie die Ansicht einer Provinz, um sie und ihren Besitzer hier zu sehen.",
     "Abra la vista de una provincia para verla aquí junto con su propietario.",
     "打开一个省份的视图，即可在此看到它及其拥有者。",
     "開啟一個省份的檢視，即可在此看到它及其擁有者。",
     "州のビューを開くと、その州と所有国がここに表示されます。",
     "프로빈스 보기를 열면 여기에서 그 프로빈스와 소유국을 볼 수 있습니다.",
     "Otwórz widok prowincji, aby zobaczyć tu ją i jej właściciela."},
    {"The province view needs a newer trevn-game.",
     "La vue de province nécessite un trevn-game plus récent.",
     "Die Provinzansicht braucht ein neueres trevn-game.",
     "La vista de provincia necesita un trevn-game más reciente.",
     "省份视图需要更新版本的 trevn-game。", "省份檢視需要更新版本的 trevn-game。",
     "州ビューには新しい trevn-game が必要です。",
     "프로빈스 보기에는 더 새로운 trevn-game이 필요합니다.",
     "Widok prowincji wymaga nowszego trevn-game."},
    {"Province: {0} ({1})", "Province : {0} ({1})", "Provinz: {0} ({1})", "Provincia: {0} ({1})",
     "省份：{0}（{1}）", "省份：{0}（{1}）", "州：{0}（{1}）", "프로빈스: {0} ({1})",
     "Prowincja: {0} ({1})"},
    {"Province {0}", "Province {0}", "Provinz {0}", "Provincia {0}", "省份 {0}", "省份 {0}",
     "州 {0}", "프로빈스 {0}", "Prowincja {0}"},
    {"Owner: {0}", "Propriétaire : {0}", "Besitzer: {0}", "Propietario: {0}", "拥有者：{0}",
     "擁有者：{0}", "所有国：{0}", "소유국: {0}", "Właściciel: {0}"},
    {"Your country: {0}", "Votre pays : {0}", "Ihr Land: {0}", "Su país: {0}", "您的国家：{0}",
     "您的國家：{0}", "あなたの国：{0}", "내 국가: {0}", "Twój kraj: {0}"},
    {"Owner and your country: {0}", "Propriétaire et votre pays : {0}",
     "Besitzer und Ihr Land: {0}", "Propietario y su país: {0}", "拥有者，也是您的国家：{0}",
     "擁有者，也是您的國家：{0}", "所有国（あなたの国）：{0}", "소유국이자 내 국가: {0}",
     "Właściciel i Twój kraj: {0}"},
    {"Flags ({0})", "Drapeaux ({0})", "Flags ({0})", "Marcas ({0})", "标记（{0}）", "標記（{0}）",
     "フラグ（{0}）", "플래그({0})", "Flagi ({0})"},
    {"Variables ({0})", "Variables ({0})", "Variablen ({0})", "Variables ({0})", "变量（{0}）",
     "變數（{0}）", "変数（{0}）", "변수({0})", "Zmienne ({0})"},
    {"Timed modifiers ({0})", "Modificateurs temporaires ({0})",
     "Zeitlich begrenzte Modifikatoren ({0})", "Modificadores temporales ({0})", "限时修正（{0}）",
     "限時修正（{0}）", "期間付き修正（{0}）", "기간 수정치({0})", "Modyfikatory czasowe ({0})"},
    {"Ruler, heir and consort", "Souverain, héritier et consort", "Herrscher, Erbe und Gemahl",
     "Gobernante, heredero y consorte", "统治者、继承人与配偶", "統治者、繼承人與配偶",
     "君主・後継者・配偶者", "통치자, 후계자, 배우자", "Władca, następca i małżonek"},
    {"Ruler", "Souverain", "Herrscher", "Gobernante", "统治者", "統治者", "君主", "통치자",
     "Władca"},
    {"Heir", "Héritier", "Erbe", "Heredero", "继承人", "繼承人", "後継者", "후계자", "Następca"},
    {"Consort", "Consort", "Gemahl", "Consorte", "配偶", "配偶", "配偶者", "배우자", "Małżonek"},
    {"none", "aucun", "keiner", "ninguno", "无", "無", "なし", "없음", "brak"},
    {"set {0}", "posé le {0}", "gesetzt am {0}", "puesta el {0}", "设于 {0}", "設於 {0}",
     "{0} に設定", "{0}에 설정", "ustawiona {0}"},
    {"until {0}", "jusqu'au {0}", "bis {0}", "hasta el {0}", "至 {0}", "至 {0}", "{0} まで",
     "{0}까지", "do {0}"},
    {"no end date", "sans date de fin", "ohne Enddatum", "sin fecha de fin", "无结束日期",
     "無結束日期", "終了日なし", "종료일 없음", "bez daty końca"},
    {"hidden", "caché", "verborgen", "oculto", "隐藏", "隱藏", "非表示", "숨김", "ukryty"},
    {"ruler modifier", "modificateur du souverain", "Herrschermodifikator",
     "modificador del gobernante", "统治者修正", "統治者修正", "君主修正", "통치자 수정치",
     "modyfikator władcy"},
    {"{0} more", "{0} de plus", "{0} weitere", "{0} más", "另有 {0} 项", "另有 {0} 項",
     "ほか {0} 件", "{0}개 더", "jeszcze {0}"},
    {"Not available on this game build.", "Non disponible sur cette version du jeu.",
     "Auf dieser Spielversion nicht verfügbar.", "No disponible en esta versión del juego.",
     "此游戏版本不支持。", "此遊戲版本不支援。", "このゲームのビルドでは使えません。",
     "이 게임 빌드에서는 사용할 수 없습니다.", "Niedostępne w tej wersji gry."},
    {"Needs a newer trevn-game.", "Nécessite un trevn-game plus récent.",
     "Braucht ein neueres trevn-game.", "Necesita un trevn-game más reciente.",
     "需要更新版本的 trevn-game。", "需要更新版本的 trevn-game。", "新しい trevn-game が必要です。",
     "더 새로운 trevn-game이 필요합니다.", "Wymaga nowszego trevn-game."},
    {"Could not be read ({0}).", "Lecture impossible ({0}).", "Konnte nicht gelesen werden ({0}).",
     "No se pudo leer ({0}).", "无法读取（{0}）。", "無法讀取（{0}）。",
     "読み取れませんでした（{0}）。", "읽을 수 없습니다({0}).", "Nie udało się odczytać ({0})."},
};

}  // namespace

// The table sits in an unnamed namespace, so other source files reach it through this function
// alone. The view points at constant data with static storage, which stays valid for as long as
// the plugin is loaded and needs no lock, since nothing writes to it. As an example, the "{0}
// more" row with the argument 15 reads "15 de plus" in the French column and "jeszcze 15" in the
// Polish one: the number changes sides with the language, which is why callers pass it as an
// argument and do not glue it on.
std::span<const trevn::i18n::PluginTextRow> inspector_texts() {
    // The span takes its length from the array's type, so a row added to the table is included
    // with no count to update. Columns are told apart by position only: a translation put in the
    // wrong place, such as the two Chinese ones swapped, would still compile and appear under the
    // other language. An entry equal to the English, such as the German "Flags ({0})" or the
    // French "Date", is a translation in its own right and has to stay, because leaving it out
    // would shift the later languages by one column.
    return kInspectorTexts;
}

}  // namespace inspector
