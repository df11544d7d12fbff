/*
 * Holds the window's wording in each language as one constant table, which window_rows.cpp hands
 * to the translation functions together with an English text. The English column is therefore a
 * key and must match the caller's string exactly, both count forms included. Forms for different
 * counts are separated by '|': two in English, French, German and Spanish, three in Polish, one in
 * Chinese, Japanese and Korean. Placeholders go by number, so a translation may reorder them, as
 * the Chinese "{1} 次调用共 {0}" does, but a number must mean the same argument in each column.
 */
#include "window_rows.h"

namespace script_profiler {
namespace {

// Columns: English, French, German, Spanish, Simplified Chinese, Traditional Chinese,
// Japanese, Korean, Polish.
constexpr trevn::i18n::PluginTextRow kWindowTexts[] = {
    {"Script profiler", "Profileur de script", "Skript-Profiler", "Perfilador de script",
     "脚本性能分析器", "腳本效能分析器", "スクリプトプロファイラー", "스크립트 프로파일러",
     "Profiler skryptów"},
    {"State", "État", "Zustand", "Estado", "状态", "狀態", "状態", "상태", "Stan"},
    // The form follows the number the days are counted with: the limit in the first row.
    {"Measuring: {0} of {1} day, {2} s|Measuring: {0} of {1} days, {2} s",
     "Mesure : {0} sur {1} jour, {2} s|Mesure : {0} sur {1} jours, {2} s",
     "Messung: {0} von {1} Tag, {2} s|Messung: {0} von {1} Tagen, {2} s",
     "Midiendo: {0} de {1} día, {2} s|Midiendo: {0} de {1} días, {2} s",
     "正在测量：第 {0}/{1} 天，{2} 秒", "正在測量：第 {0}/{1} 天，{2} 秒",
     "計測中：{1} 日中 {0} 日、{2} 秒", "측정 중: {1}일 중 {0}일, {2}초",
     "Pomiar: {0} z {1} dnia, {2} s|Pomiar: {0} z {1} dni, {2} s|Pomiar: {0} z {1} dni, {2} s"},
    {"Measuring: {0} day, {1} s|Measuring: {0} days, {1} s",
     "Mesure : {0} jour, {1} s|Mesure : {0} jours, {1} s",
     "Messung: {0} Tag, {1} s|Messung: {0} Tage, {1} s",
     "Midiendo: {0} día, {1} s|Midiendo: {0} días, {1} s", "正在测量：{0} 天，{1} 秒",
     "正在測量：{0} 天，{1} 秒", "計測中：{0} 日、{1} 秒", "측정 중: {0}일, {1}초",
     "Pomiar: {0} dzień, {1} s|Pomiar: {0} dni, {1} s|Pomiar: {0} dni, {1} s"},
    {"Not measuring: nothing in the game is hooked.",
     "Aucune mesure : rien n'est intercepté dans le jeu.",
     "Keine Messung: Im Spiel ist nichts eingehängt.",
     "Sin medir: no hay nada enganchado en el juego.", "未在测量：游戏中没有任何挂钩。",
     "未在測量：遊戲中沒有任何掛鉤。", "計測していません：ゲームには何もフックしていません。",
     "측정하지 않음: 게임에 아무것도 후킹되지 않았습니다.",
     "Brak pomiaru: w grze nic nie jest przechwytywane."},
    {"In multiplayer the measurement slows your game down, and every player waits for the "
     "slowest.",
     "En multijoueur, la mesure ralentit votre partie et chaque joueur attend le plus lent.",
     "Im Mehrspielermodus verlangsamt die Messung Ihr Spiel, und alle Spieler warten auf den "
     "langsamsten.",
     "En multijugador la medición ralentiza su partida y todos los jugadores esperan al más "
     "lento.",
     "在多人游戏中，测量会拖慢您的游戏，所有玩家都要等待最慢的那位。",
     "在多人遊戲中，測量會拖慢您的遊戲，所有玩家都要等待最慢的那位。",
     "マルチプレイでは計測によってゲームが遅くなり、全員が最も遅いプレイヤーを待つことになります。",
     "멀티플레이에서는 측정 때문에 게임이 느려지고, 모든 플레이어가 가장 느린 플레이어를 "
     "기다립니다.",
     "W grze wieloosobowej pomiar spowalnia Twoją grę, a każdy gracz czeka na najwolniejszego."},
    {"Stop", "Arrêter", "Stoppen", "Detener", "停止", "停止", "停止", "중지", "Zatrzymaj"},
    {"Start", "Démarrer", "Starten", "Iniciar", "开始", "開始", "開始", "시작", "Rozpocznij"},
    {"Measure {0} day|Measure {0} days", "Mesurer {0} jour|Mesurer {0} jours",
     "{0} Tag messen|{0} Tage messen", "Medir {0} día|Medir {0} días", "测量 {0} 天", "測量 {0} 天",
     "{0} 日間計測", "{0}일 측정", "Mierz przez {0} dzień|Mierz przez {0} dni|Mierz przez {0} dni"},
    {"Load a game to measure.", "Chargez une partie pour mesurer.",
     "Laden Sie ein Spiel, um zu messen.", "Cargue una partida para medir.",
     "载入一局游戏后才能测量。", "載入一局遊戲後才能測量。",
     "計測するにはゲームをロードしてください。", "측정하려면 게임을 불러오세요.",
     "Wczytaj grę, aby mierzyć."},
    {"Times the game's triggers and effects by the event, decision, on_action, casus belli, "
     "triggered modifier or mission they belong to. The game runs slower while it measures.",
     "Mesure la durée des déclencheurs et effets du jeu selon l'événement, la décision, "
     "l'action automatique (on_action), le casus belli, le modificateur déclenché ou la "
     "mission auxquels ils appartiennent. Le jeu tourne plus lentement pendant la mesure.",
     "Misst die Trigger und Effekte des Spiels nach dem Ereignis, der Entscheidung, der "
     "automatischen Aktion (on_action), dem Casus Belli, dem ausgelösten Modifikator oder der "
     "Mission, zu denen sie gehören. Während der Messung läuft das Spiel langsamer.",
     "Mide el tiempo de los desencadenantes y efectos del juego según el evento, la decisión, "
     "la acción automática (on_action), el casus belli, el modificador desencadenado o la "
     "misión a los que pertenecen. El juego va más lento mientras mide.",
     "按所属的事件、决议、自动执行项（on_action）、宣战理由、触发修正或任务为游戏的触发条件和"
     "效果计时。测量期间游戏会变慢。",
     "依所屬的事件、決議、自動執行項（on_action）、宣戰理由、觸發修正或任務為遊戲的觸發條件和"
     "效果計時。測量期間遊戲會變慢。",
     "ゲームのトリガーとエフェクトを、それが属するイベント、ディシジョン、"
     "自動アクション（on_action）、開戦事由、トリガー修正、ミッションごとに計測します。"
     "計測中はゲームが遅くなります。",
     "게임의 트리거와 효과를 속한 이벤트, 결정, 자동 실행(on_action), 전쟁 명분, 트리거 "
     "수정치, 임무별로 시간을 잽니다. 측정하는 동안 게임이 느려집니다.",
     "Mierzy czas wyzwalaczy i efektów gry według zdarzenia, decyzji, akcji automatycznej "
     "(on_action), casus belli, modyfikatora wyzwalanego lub misji, do których należą. Podczas "
     "pomiaru gra działa wolniej."},
    {"{0} day ({1} to {2}), {3} s|{0} days ({1} to {2}), {3} s",
     "{0} jour (du {1} au {2}), {3} s|{0} jours (du {1} au {2}), {3} s",
     "{0} Tag ({1} bis {2}), {3} s|{0} Tage ({1} bis {2}), {3} s",
     "{0} día ({1} a {2}), {3} s|{0} días ({1} a {2}), {3} s", "{0} 天（{1} 至 {2}），{3} 秒",
     "{0} 天（{1} 至 {2}），{3} 秒", "{0} 日（{1}～{2}）、{3} 秒", "{0}일 ({1} ~ {2}), {3}초",
     "{0} dzień (od {1} do {2}), {3} s|{0} dni (od {1} do {2}), {3} s|{0} dni (od {1} do {2}), "
     "{3} s"},
    {"no day passed, {0} s", "aucun jour écoulé, {0} s", "kein Tag vergangen, {0} s",
     "no pasó ningún día, {0} s", "未经过任何一天，{0} 秒", "未經過任何一天，{0} 秒",
     "経過日数なし、{0} 秒", "지난 날 없음, {0}초", "nie minął żaden dzień, {0} s"},
    {"Last measurement", "Dernière mesure", "Letzte Messung", "Última medición", "上次测量",
     "上次測量", "前回の計測", "마지막 측정", "Ostatni pomiar"},
    {"Interrupted: the game was loaded or left. The results are what was measured until then.",
     "Interrompue : une partie a été chargée ou quittée. Les résultats sont ceux mesurés "
     "jusque-là.",
     "Unterbrochen: Das Spiel wurde geladen oder verlassen. Die Ergebnisse zeigen, was bis "
     "dahin gemessen wurde.",
     "Interrumpida: se cargó o se abandonó la partida. Los resultados son lo medido hasta "
     "entonces.",
     "已中断：游戏被载入或退出。结果为此前测得的数据。",
     "已中斷：遊戲被載入或離開。結果為此前測得的資料。",
     "中断：ゲームがロードされたか終了しました。結果はそれまでに計測した分です。",
     "중단됨: 게임을 불러오거나 나갔습니다. 결과는 그때까지 측정한 내용입니다.",
     "Przerwano: gra została wczytana lub opuszczona. Wyniki obejmują to, co zmierzono do tej "
     "chwili."},
    {"Could not write {0}", "Impossible d'écrire {0}", "{0} konnte nicht geschrieben werden",
     "No se pudo escribir {0}", "无法写入 {0}", "無法寫入 {0}", "{0} を書き込めませんでした",
     "{0}을(를) 쓸 수 없습니다", "Nie można zapisać {0}"},
    {"Saved to {0}", "Enregistré dans {0}", "Gespeichert unter {0}", "Guardado en {0}",
     "已保存到 {0}", "已儲存至 {0}", "{0} に保存しました", "{0}에 저장했습니다", "Zapisano w {0}"},
    {"Triggers", "Déclencheurs", "Trigger", "Desencadenantes", "触发条件", "觸發條件", "トリガー",
     "트리거", "Wyzwalacze"},
    {"Effects", "Effets", "Effekte", "Efectos", "效果", "效果", "エフェクト", "효과", "Efekty"},
    {"{0} in {1} call|{0} in {1} calls", "{0} en {1} appel|{0} en {1} appels",
     "{0} in {1} Aufruf|{0} in {1} Aufrufen", "{0} en {1} llamada|{0} en {1} llamadas",
     "{1} 次调用共 {0}", "{1} 次呼叫共 {0}", "{1} 回の呼び出しで {0}", "{1}회 호출에 {0}",
     "{0} w {1} wywołaniu|{0} w {1} wywołaniach|{0} w {1} wywołaniach"},
    {"{0}, {1} call, mean {2}, max {3}|{0}, {1} calls, mean {2}, max {3}",
     "{0}, {1} appel, moyenne {2}, max {3}|{0}, {1} appels, moyenne {2}, max {3}",
     "{0}, {1} Aufruf, Mittel {2}, max. {3}|{0}, {1} Aufrufe, Mittel {2}, max. {3}",
     "{0}, {1} llamada, media {2}, máx. {3}|{0}, {1} llamadas, media {2}, máx. {3}",
     "{0}，{1} 次调用，平均 {2}，最长 {3}", "{0}，{1} 次呼叫，平均 {2}，最長 {3}",
     "{0}、{1} 回、平均 {2}、最大 {3}", "{0}, {1}회 호출, 평균 {2}, 최대 {3}",
     "{0}, {1} wywołanie, średnio {2}, maks. {3}|{0}, {1} wywołania, średnio {2}, maks. {3}|{0}, "
     "{1} wywołań, średnio {2}, maks. {3}"},
    {"Event", "Événement", "Ereignis", "Evento", "事件", "事件", "イベント", "이벤트", "Zdarzenie"},
    {"Event option", "Option d'événement", "Ereignisoption", "Opción de evento", "事件选项",
     "事件選項", "イベントの選択肢", "이벤트 선택지", "Opcja zdarzenia"},
    {"Decision", "Décision", "Entscheidung", "Decisión", "决议", "決議", "ディシジョン", "결정",
     "Decyzja"},
    // The game calls an on_action itself at an occasion it names (on_startup, on_battle_won);
    // the name after the title is the script's own.
    {"On action", "Action automatique", "Automatische Aktion", "Acción automática", "自动执行项",
     "自動執行項", "自動アクション", "자동 실행", "Akcja automatyczna"},
    {"Casus belli", "Casus belli", "Casus Belli", "Casus belli", "宣战理由", "宣戰理由", "開戦事由",
     "전쟁 명분", "Casus belli"},
    {"Triggered modifier", "Modificateur déclenché", "Ausgelöster Modifikator",
     "Modificador desencadenado", "触发修正", "觸發修正", "トリガー修正", "트리거 수정치",
     "Modyfikator wyzwalany"},
    {"Province triggered modifier", "Modificateur déclenché de province",
     "Ausgelöster Provinzmodifikator", "Modificador desencadenado de provincia", "省份触发修正",
     "省份觸發修正", "州のトリガー修正", "프로빈스 트리거 수정치",
     "Wyzwalany modyfikator prowincji"},
    {"Mission", "Mission", "Mission", "Misión", "任务", "任務", "ミッション", "임무", "Misja"},
    {"Church aspect", "Aspect de l'Église", "Kirchenaspekt", "Aspecto de la Iglesia", "教会方针",
     "教會方針", "教会のアスペクト", "교회 측면", "Aspekt Kościoła"},
    {"Scripted trigger", "Déclencheur scripté", "Skript-Trigger", "Desencadenante programado",
     "脚本触发条件", "腳本觸發條件", "スクリプトトリガー", "스크립트 트리거", "Wyzwalacz skryptowy"},
    {"Scripted triggers", "Déclencheurs scriptés", "Skript-Trigger", "Desencadenantes programados",
     "脚本触发条件", "腳本觸發條件", "スクリプトトリガー", "스크립트 트리거", "Wyzwalacze skryptowe"},
    {"No owner found", "Aucun propriétaire trouvé", "Kein Besitzer gefunden",
     "No se encontró propietario", "未找到所属对象", "未找到所屬物件", "所属先が見つかりません",
     "소유자를 찾지 못함", "Nie znaleziono właściciela"},
};
// Stops the build when a row is added or dropped without this number being changed as well. It
// counts rows only: a translation left blank, a missing count form or an English text that no
// longer matches its caller compiles all the same. A new row needs its text in the nine columns in
// the order given above the table, and this number raised by one. Polish needs its three forms
// written out even where the second and third are alike, as in "{0} dni".
static_assert(std::size(kWindowTexts) == 33);

}  // namespace

// The one way to the table from outside, since the array itself has internal linkage. text_of and
// count_of in window_rows.cpp call it for each lookup, which costs little because a span is just a
// pointer and a length and no row is copied.
std::span<const trevn::i18n::PluginTextRow> window_texts() {
    // The array converts to a span that takes its length from the array type, so it follows the
    // table's size. The table has static storage, so the span stays valid for as long as the
    // module is loaded, and its rows are read-only.
    return kWindowTexts;
}

}  // namespace script_profiler
