/*
 * Holds the window's texts in nine languages as one constant table, which window_texts hands out
 * as a view. A caller turns the overlay's language into a column and looks a text up by its
 * English wording, as window.cpp does for the panel's title, so the first column is both a key and
 * a translation. Placeholders such as {0} and {1} stand for values put in later, and a translation
 * may place them in another order or spot. Where a number changes the wording, the forms stand in
 * one text, parted by '|': two in English, three in Polish, one in Chinese, Japanese and Korean.
 */
#include "window_texts.h"

namespace model_reload {
namespace {

// Columns: English, French, German, Spanish, Simplified Chinese, Traditional Chinese,
// Japanese, Korean, Polish.
constexpr trevn::i18n::PluginTextRow kWindowTexts[] = {
    {"Model reload", "Rechargement des modèles", "Modelle neu laden", "Recarga de modelos",
     "模型重载", "模型重新載入", "モデルの再読み込み", "모델 다시 불러오기",
     "Przeładowanie modeli"},
    {"For model modders: reloads the meshes, model textures, animations, entities and .gfx "
     "mesh entries you saved, in the running game.",
     "Pour les moddeurs de modèles : recharge dans la partie en cours les maillages, textures "
     "de modèles, animations, entités et entrées de maillage .gfx que vous avez enregistrés.",
     "Für Modder von Modellen: lädt die gespeicherten Meshes, Modelltexturen, Animationen, "
     "Entitäten und .gfx-Mesh-Einträge im laufenden Spiel neu.",
     "Para modders de modelos: recarga en la partida en curso las mallas, texturas de modelos, "
     "animaciones, entidades y entradas de malla .gfx que haya guardado.",
     "供模型模组作者使用：在运行中的游戏里重载您保存的网格、模型纹理、动画、实体和 .gfx "
     "网格条目。",
     "供模型模組作者使用：在執行中的遊戲裡重新載入您儲存的網格、模型材質、動畫、實體和 .gfx "
     "網格項目。",
     "3D モデルの MOD 制作者向け：保存したメッシュ、モデルのテクスチャ、アニメーション、"
     "エンティティ、.gfx のメッシュ定義を、実行中のゲームで再読み込みします。",
     "3D 모델 모드 제작자용: 저장한 메시, 모델 텍스처, 애니메이션, 엔티티, .gfx 메시 항목을 실행 중인 "
     "게임에서 다시 불러옵니다.",
     "Dla twórców modeli: przeładowuje w trwającej grze zapisane siatki, tekstury modeli, "
     "animacje, encje i wpisy siatek w plikach .gfx."},
    {"Mods watched", "Mods surveillés", "Beobachtete Mods", "Mods vigilados", "监视的模组",
     "監看的模組", "監視中の MOD", "감시 중인 모드", "Obserwowane mody"},
    {"none", "aucun", "keine", "ninguno", "无", "無", "なし", "없음", "brak"},
    {"{0} enabled mod cannot be watched; trevn.log names it.|{0} enabled mods cannot be "
     "watched; trevn.log names them.",
     "{0} mod activé ne peut pas être surveillé ; trevn.log le nomme.|{0} mods activés ne "
     "peuvent pas être surveillés ; trevn.log les nomme.",
     "{0} aktivierter Mod kann nicht beobachtet werden; trevn.log nennt ihn.|{0} aktivierte "
     "Mods können nicht beobachtet werden; trevn.log nennt sie.",
     "{0} mod activado no se puede vigilar; trevn.log lo indica.|{0} mods activados no se "
     "pueden vigilar; trevn.log los indica.",
     "{0} 个已启用的模组无法监视；trevn.log 中列有其名称。",
     "{0} 個已啟用的模組無法監看；trevn.log 中列有其名稱。",
     "有効な MOD のうち {0} 個は監視できません。trevn.log に名前があります。",
     "활성화된 모드 {0}개를 감시할 수 없습니다. trevn.log에 이름이 있습니다.",
     "Nie można obserwować {0} włączonego moda; jego nazwa jest w trevn.log.|Nie można "
     "obserwować {0} włączonych modów; ich nazwy są w trevn.log.|Nie można obserwować {0} "
     "włączonych modów; ich nazwy są w trevn.log."},
    // Why the playset gave no mods.
    {"There is no dlc_load.json in the game's user folder: no mods to watch.",
     "Il n'y a pas de fichier dlc_load.json dans le dossier utilisateur du jeu : aucun mod à "
     "surveiller.",
     "Im Benutzerordner des Spiels gibt es keine dlc_load.json: Es werden keine Mods "
     "beobachtet.",
     "No hay ningún dlc_load.json en la carpeta de usuario del juego: no hay mods que vigilar.",
     "游戏的用户文件夹中没有 dlc_load.json：没有要监视的模组。",
     "遊戲的使用者資料夾中沒有 dlc_load.json：沒有要監看的模組。",
     "ゲームのユーザーフォルダーに dlc_load.json がありません。監視する MOD はありません。",
     "게임의 사용자 폴더에 dlc_load.json이 없습니다. 감시할 모드가 없습니다.",
     "W folderze użytkownika gry nie ma pliku dlc_load.json: brak modów do obserwowania."},
    {"dlc_load.json in the game's user folder is a folder: no mods to watch.",
     "Dans le dossier utilisateur du jeu, dlc_load.json est un dossier et non un fichier : "
     "aucun mod à surveiller.",
     "dlc_load.json im Benutzerordner des Spiels ist ein Ordner, keine Datei: Es werden keine "
     "Mods beobachtet.",
     "En la carpeta de usuario del juego, dlc_load.json es una carpeta y no un archivo: no hay "
     "mods que vigilar.",
     "游戏用户文件夹中的 dlc_load.json 是文件夹而不是文件：没有要监视的模组。",
     "遊戲使用者資料夾中的 dlc_load.json 是資料夾而不是檔案：沒有要監看的模組。",
     "ゲームのユーザーフォルダーにある dlc_load.json はファイルではなくフォルダーです。監視する "
     "MOD はありません。",
     "게임 사용자 폴더의 dlc_load.json이 파일이 아니라 폴더입니다. 감시할 모드가 없습니다.",
     "W folderze użytkownika gry dlc_load.json jest folderem, a nie plikiem: brak modów do "
     "obserwowania."},
    {"Another program holds dlc_load.json open: no mods to watch.",
     "Un autre programme garde dlc_load.json ouvert : aucun mod à surveiller.",
     "Ein anderes Programm hält dlc_load.json geöffnet: Es werden keine Mods beobachtet.",
     "Otro programa tiene dlc_load.json abierto: no hay mods que vigilar.",
     "另一个程序正在占用 dlc_load.json：没有要监视的模组。",
     "另一個程式正在占用 dlc_load.json：沒有要監看的模組。",
     "別のプログラムが dlc_load.json を開いたままにしています。監視する MOD はありません。",
     "다른 프로그램이 dlc_load.json을 열어 두고 있습니다. 감시할 모드가 없습니다.",
     "Inny program trzyma plik dlc_load.json otwarty: brak modów do obserwowania."},
    {"Access to dlc_load.json is denied: no mods to watch.",
     "L'accès à dlc_load.json est refusé : aucun mod à surveiller.",
     "Der Zugriff auf dlc_load.json wird verweigert: Es werden keine Mods beobachtet.",
     "Se deniega el acceso a dlc_load.json: no hay mods que vigilar.",
     "无权访问 dlc_load.json：没有要监视的模组。", "無權存取 dlc_load.json：沒有要監看的模組。",
     "dlc_load.json へのアクセスが拒否されました。監視する MOD はありません。",
     "dlc_load.json에 대한 액세스가 거부되었습니다. 감시할 모드가 없습니다.",
     "Odmowa dostępu do pliku dlc_load.json: brak modów do obserwowania."},
    {"dlc_load.json is larger than 1 MiB: no mods to watch.",
     "dlc_load.json dépasse 1 Mio : aucun mod à surveiller.",
     "dlc_load.json ist größer als 1 MiB: Es werden keine Mods beobachtet.",
     "dlc_load.json ocupa más de 1 MiB: no hay mods que vigilar.",
     "dlc_load.json 超过 1 MiB：没有要监视的模组。", "dlc_load.json 超過 1 MiB：沒有要監看的模組。",
     "dlc_load.json が 1 MiB を超えています。監視する MOD はありません。",
     "dlc_load.json이 1 MiB를 넘습니다. 감시할 모드가 없습니다.",
     "Plik dlc_load.json jest większy niż 1 MiB: brak modów do obserwowania."},
    {"dlc_load.json is not valid JSON: no mods to watch.",
     "dlc_load.json n'est pas un JSON valide : aucun mod à surveiller.",
     "dlc_load.json ist kein gültiges JSON: Es werden keine Mods beobachtet.",
     "dlc_load.json no es un JSON válido: no hay mods que vigilar.",
     "dlc_load.json 不是有效的 JSON：没有要监视的模组。",
     "dlc_load.json 不是有效的 JSON：沒有要監看的模組。",
     "dlc_load.json は正しい JSON ではありません。監視する MOD はありません。",
     "dlc_load.json이 올바른 JSON이 아닙니다. 감시할 모드가 없습니다.",
     "Plik dlc_load.json nie jest poprawnym plikiem JSON: brak modów do obserwowania."},
    {"dlc_load.json cannot be read (Windows error {0}): no mods to watch.",
     "Impossible de lire dlc_load.json (erreur Windows {0}) : aucun mod à surveiller.",
     "dlc_load.json kann nicht gelesen werden (Windows-Fehler {0}): Es werden keine Mods "
     "beobachtet.",
     "No se puede leer dlc_load.json (error de Windows {0}): no hay mods que vigilar.",
     "无法读取 dlc_load.json（Windows 错误 {0}）：没有要监视的模组。",
     "無法讀取 dlc_load.json（Windows 錯誤 {0}）：沒有要監看的模組。",
     "dlc_load.json を読み込めません（Windows エラー {0}）。監視する MOD はありません。",
     "dlc_load.json을 읽을 수 없습니다(Windows 오류 {0}). 감시할 모드가 없습니다.",
     "Nie można odczytać pliku dlc_load.json (błąd systemu Windows {0}): brak modów do "
     "obserwowania."},
    {"More than {0} files: only the first are watched.",
     "Plus de {0} fichiers : seuls les premiers sont surveillés.",
     "Mehr als {0} Dateien: Nur die ersten werden beobachtet.",
     "Más de {0} archivos: solo se vigilan los primeros.", "文件超过 {0} 个：只监视前面的文件。",
     "檔案超過 {0} 個：只監看前面的檔案。",
     "ファイルが {0} 個を超えています。最初のものだけを監視します。",
     "파일이 {0}개를 넘습니다. 처음 파일들만 감시합니다.",
     "Ponad {0} plików: obserwowane są tylko pierwsze."},
    {"Looking at the mods' files...", "Examen des fichiers des mods...",
     "Die Dateien der Mods werden durchgesehen...", "Revisando los archivos de los mods...",
     "正在查看模组的文件...", "正在查看模組的檔案...", "MOD のファイルを確認しています...",
     "모드 파일을 살펴보는 중...", "Przeglądanie plików modów..."},
    {"No file changed since the last reload.",
     "Aucun fichier modifié depuis le dernier rechargement.",
     "Seit dem letzten Neuladen wurde keine Datei geändert.",
     "Ningún archivo ha cambiado desde la última recarga.", "自上次重载以来没有文件变化。",
     "自上次重新載入以來沒有檔案變更。", "前回の再読み込みから変更されたファイルはありません。",
     "마지막으로 다시 불러온 뒤 바뀐 파일이 없습니다.",
     "Od ostatniego przeładowania żaden plik się nie zmienił."},
    {"Changed since the last reload", "Modifiés depuis le dernier rechargement",
     "Seit dem letzten Neuladen geändert", "Cambiados desde la última recarga",
     "自上次重载以来变化的文件", "自上次重新載入以來變更的檔案", "前回の再読み込み以降の変更",
     "마지막으로 다시 불러온 뒤 바뀐 파일", "Zmienione od ostatniego przeładowania"},
    {"{0} more", "{0} de plus", "{0} weitere", "{0} más", "还有 {0} 个", "還有 {0} 個",
     "ほか {0} 個", "{0}개 더", "jeszcze {0}"},
    {"Load a game to reload.", "Chargez une partie pour recharger.",
     "Laden Sie eine Partie, um neu zu laden.", "Cargue una partida para recargar.",
     "载入游戏后才能重载。", "載入遊戲後才能重新載入。",
     "再読み込みするにはゲームをロードしてください。", "다시 불러오려면 게임을 불러오세요.",
     "Wczytaj grę, aby przeładować."},
    {"Not available on this game build: Trevn does not know where the game keeps its models.",
     "Non disponible sur cette version du jeu : Trevn ne sait pas où le jeu garde ses modèles.",
     "Auf dieser Spielversion nicht verfügbar: Trevn weiß nicht, wo das Spiel seine Modelle "
     "ablegt.",
     "No disponible en esta versión del juego: Trevn no sabe dónde guarda el juego sus modelos.",
     "此游戏版本不可用：Trevn 不知道游戏把模型存放在哪里。",
     "此遊戲版本無法使用：Trevn 不知道遊戲把模型存放在哪裡。",
     "このゲームのバージョンでは使えません。Trevn はゲームがモデルを置いている場所を知りません。",
     "이 게임 버전에서는 사용할 수 없습니다. Trevn은 게임이 모델을 보관하는 위치를 모릅니다.",
     "Niedostępne w tej wersji gry: Trevn nie wie, gdzie gra przechowuje swoje modele."},
    {"Too large: one reload takes at most {0} MiB and {1} mesh entries from its .gfx files.",
     "Trop volumineux : un rechargement prend au plus {0} Mio et {1} entrées de maillage dans "
     "ses fichiers .gfx.",
     "Zu groß: Ein Neuladen übernimmt aus seinen .gfx-Dateien höchstens {0} MiB und {1} "
     "Mesh-Einträge.",
     "Demasiado grande: una recarga toma como máximo {0} MiB y {1} entradas de malla de sus "
     "archivos .gfx.",
     "文件过大：一次重载最多从其 .gfx 文件读取 {0} MiB 和 {1} 个网格条目。",
     "檔案過大：一次重新載入最多從其 .gfx 檔案讀取 {0} MiB 和 {1} 個網格項目。",
     "大きすぎます。1 回の再読み込みで .gfx ファイルから読むのは最大 {0} MiB、メッシュ定義 {1} "
     "個までです。",
     "너무 큽니다. 한 번 다시 불러올 때 .gfx 파일에서 최대 {0} MiB, 메시 항목 {1}개까지만 "
     "읽습니다.",
     "Za duży: jedno przeładowanie bierze z plików .gfx najwyżej {0} MiB i {1} wpisów siatek."},
    {"Left for the next reload: the .gfx files before it reached the {0} MiB or {1} mesh "
     "entries one reload takes.",
     "Laissé pour le prochain rechargement : les fichiers .gfx précédents ont atteint les {0} Mio "
     "ou les {1} entrées de maillage qu'un rechargement prend au plus.",
     "Für das nächste Neuladen aufgehoben: Die .gfx-Dateien davor haben die höchstens {0} MiB "
     "oder {1} Mesh-Einträge eines Neuladens erreicht.",
     "Queda para la próxima recarga: los archivos .gfx anteriores alcanzaron los {0} MiB o las "
     "{1} entradas de malla que toma como máximo una recarga.",
     "留待下次重载：之前的 .gfx 文件已达到一次重载最多读取的 {0} MiB 或 {1} 个网格条目。",
     "留待下次重新載入：之前的 .gfx 檔案已達到一次重新載入最多讀取的 {0} MiB 或 {1} 個網格項目。",
     "次回の再読み込みに回します。先の .gfx ファイルが、1 回の再読み込みで読める最大 {0} MiB "
     "またはメッシュ定義 {1} 個に達しました。",
     "다음 다시 불러오기로 미룹니다. 앞선 .gfx 파일들이 한 번 다시 불러올 때 읽는 최대 {0} MiB "
     "또는 메시 항목 {1}개에 이르렀습니다.",
     "Zostawiony na następne przeładowanie: wcześniejsze pliki .gfx wyczerpały {0} MiB lub {1} "
     "wpisów siatek, które bierze jedno przeładowanie."},
    {"Not in ironman or multiplayer games.", "Pas dans les parties ironman ou multijoueur.",
     "Nicht in Ironman- oder Mehrspielerpartien.", "No en partidas ironman ni multijugador.",
     "铁人模式或多人游戏中不可用。", "鐵人模式或多人遊戲中無法使用。",
     "アイアンマンやマルチプレイのゲームでは使えません。",
     "철인 모드 또는 멀티플레이 게임에서는 쓸 수 없습니다.",
     "Niedostępne w grach w trybie ironman i wieloosobowych."},
    {"Reloading...", "Rechargement...", "Wird neu geladen...", "Recargando...", "正在重载...",
     "正在重新載入...", "再読み込み中...", "다시 불러오는 중...", "Przeładowywanie..."},
    {"Reload the changed files", "Recharger les fichiers modifiés", "Geänderte Dateien neu laden",
     "Recargar los archivos cambiados", "重载变化的文件", "重新載入變更的檔案",
     "変更したファイルを再読み込み", "바뀐 파일 다시 불러오기", "Przeładuj zmienione pliki"},
    {"Last reload", "Dernier rechargement", "Letztes Neuladen", "Última recarga", "上次重载",
     "上次重新載入", "前回の再読み込み", "마지막 다시 불러오기", "Ostatnie przeładowanie"},
    {"Not reloaded: {0}", "Non rechargé : {0}", "Nicht neu geladen: {0}", "No recargado: {0}",
     "未重载：{0}", "未重新載入：{0}", "再読み込みされないもの：{0}", "다시 불러오지 않음: {0}",
     "Nie przeładowano: {0}"},
    {"Units, cities, ports and flags on the map are drawn again with the reloaded entities.",
     "Les unités, villes, ports et drapeaux de la carte sont redessinés avec les entités "
     "rechargées.",
     "Einheiten, Städte, Häfen und Flaggen auf der Karte werden mit den neu geladenen "
     "Entitäten neu gezeichnet.",
     "Las unidades, ciudades, puertos y banderas del mapa se vuelven a dibujar con las "
     "entidades recargadas.",
     "地图上的单位、城市、港口和旗帜会用重载后的实体重新绘制。",
     "地圖上的部隊、城市、港口和旗幟會以重新載入的實體重新繪製。",
     "マップ上のユニット、都市、港、旗は、再読み込みしたエンティティで描き直されます。",
     "지도 위의 유닛, 도시, 항구, 깃발은 다시 불러온 엔티티로 다시 그려집니다.",
     "Jednostki, miasta, porty i flagi na mapie są rysowane na nowo z przeładowanymi encjami."},
    {"Objects already on the map keep their old entity: load a save to see the change.",
     "Les objets déjà sur la carte gardent leur ancienne entité : chargez une sauvegarde pour "
     "voir le changement.",
     "Objekte, die schon auf der Karte sind, behalten ihre alte Entität: Laden Sie "
     "einen Spielstand, um die Änderung zu sehen.",
     "Los objetos que ya están en el mapa conservan su entidad anterior: cargue una partida "
     "guardada para ver el cambio.",
     "地图上已有的物体仍使用旧的实体：载入存档即可看到变化。",
     "地圖上已有的物件仍使用舊的實體：載入存檔即可看到變更。",
     "すでにマップ上にあるオブジェクトは古いエンティティのままです。変更を見るにはセーブ"
     "データをロードしてください。",
     "이미 지도에 있는 오브젝트는 이전 엔티티를 유지합니다. 변경 사항을 보려면 저장 파일을 "
     "불러오세요.",
     "Obiekty, które już są na mapie, zachowują starą encję: wczytaj zapis, aby zobaczyć "
     "zmianę."},
    {"{0} mesh type reloaded|{0} mesh types reloaded",
     "{0} type de maillage rechargé|{0} types de maillage rechargés",
     "{0} Mesh-Typ neu geladen|{0} Mesh-Typen neu geladen",
     "{0} tipo de malla recargado|{0} tipos de malla recargados", "已重载 {0} 个网格类型",
     "已重新載入 {0} 個網格類型", "{0} 個のメッシュタイプを再読み込みしました",
     "메시 유형 {0}개를 다시 불러왔습니다",
     "Przeładowano {0} typ siatki|Przeładowano {0} typy siatek|Przeładowano {0} typów siatek"},
    // A .gfx step's counts: the mesh types updated, then those left unchanged, each with the
    // form its number takes.
    {"{0}, {1}", "{0}, {1}", "{0}, {1}", "{0}, {1}", "{0}，{1}", "{0}，{1}", "{0}、{1}", "{0}, {1}",
     "{0}, {1}"},
    {"{0} mesh type updated|{0} mesh types updated",
     "{0} type de maillage mis à jour|{0} types de maillage mis à jour",
     "{0} Mesh-Typ aktualisiert|{0} Mesh-Typen aktualisiert",
     "{0} tipo de malla actualizado|{0} tipos de malla actualizados", "已更新 {0} 个网格类型",
     "已更新 {0} 個網格類型", "{0} 個のメッシュタイプを更新", "메시 유형 {0}개 업데이트",
     "Zaktualizowano {0} typ siatki|Zaktualizowano {0} typy siatek|Zaktualizowano {0} typów "
     "siatek"},
    {"{0} unchanged|{0} unchanged", "{0} inchangé|{0} inchangés", "{0} unverändert|{0} unverändert",
     "{0} sin cambios|{0} sin cambios", "{0} 个未变", "{0} 個未變更", "{0} 個は変更なし",
     "{0}개 변경 없음", "{0} bez zmian|{0} bez zmian|{0} bez zmian"},
    {"Done", "Terminé", "Erledigt", "Hecho", "完成", "完成", "完了", "완료", "Gotowe"},
    {"The console answered: {0}", "La console a répondu : {0}", "Die Konsole antwortete: {0}",
     "La consola respondió: {0}", "控制台的回答：{0}", "主控台的回應：{0}", "コンソールの応答：{0}",
     "콘솔의 응답: {0}", "Odpowiedź konsoli: {0}"},
    {"The game has no console now.", "Le jeu n'a pas de console en ce moment.",
     "Das Spiel hat gerade keine Konsole.", "El juego no tiene consola ahora.",
     "游戏当前没有控制台。", "遊戲目前沒有主控台。", "ゲームには今コンソールがありません。",
     "지금은 게임에 콘솔이 없습니다.", "Gra nie ma teraz konsoli."},
    {"The game's mesh types cannot be read.",
     "Les types de maillage du jeu ne peuvent pas être lus.",
     "Die Mesh-Typen des Spiels können nicht gelesen werden.",
     "No se pueden leer los tipos de malla del juego.", "无法读取游戏的网格类型。",
     "無法讀取遊戲的網格類型。", "ゲームのメッシュタイプを読み取れません。",
     "게임의 메시 유형을 읽을 수 없습니다.", "Nie można odczytać typów siatek gry."},
    {"No mesh type of the game uses this file.",
     "Aucun type de maillage du jeu n'utilise ce fichier.",
     "Kein Mesh-Typ des Spiels verwendet diese Datei.",
     "Ningún tipo de malla del juego usa este archivo.", "游戏中没有网格类型使用此文件。",
     "遊戲中沒有網格類型使用此檔案。", "このファイルを使うメッシュタイプはゲームにありません。",
     "이 파일을 쓰는 게임의 메시 유형이 없습니다.",
     "Żaden typ siatki w grze nie używa tego pliku."},
    {"The file cannot be read, or its braces do not close.",
     "Le fichier ne peut pas être lu, ou ses accolades ne se ferment pas.",
     "Die Datei kann nicht gelesen werden, oder ihre geschweiften Klammern schließen nicht.",
     "No se puede leer el archivo, o sus llaves no se cierran.",
     "无法读取该文件，或其花括号没有闭合。", "無法讀取該檔案，或其大括號沒有閉合。",
     "ファイルを読み取れないか、波かっこが閉じていません。",
     "파일을 읽을 수 없거나 중괄호가 닫히지 않았습니다.",
     "Nie można odczytać pliku albo jego nawiasy klamrowe się nie zamykają."},
    {"{0} is empty or not in the game's format: not reloaded.",
     "{0} est vide ou n'est pas au format du jeu : non rechargé.",
     "{0} ist leer oder nicht im Format des Spiels: nicht neu geladen.",
     "{0} está vacío o no tiene el formato del juego: no se recargó.",
     "{0} 为空或不是游戏的格式：未重载。", "{0} 是空的或不是遊戲的格式：未重新載入。",
     "{0} は空か、ゲームの形式ではありません。再読み込みしませんでした。",
     "{0} 파일이 비어 있거나 게임 형식이 아닙니다. 다시 불러오지 않았습니다.",
     "{0} jest pusty lub nie ma formatu gry: nie przeładowano."},
    {"An error in the game's code: the rest did not run. Save and restart the game.",
     "Une erreur dans le code du jeu : le reste n'a pas été exécuté. Sauvegardez et "
     "redémarrez le jeu.",
     "Ein Fehler im Code des Spiels: Der Rest wurde nicht ausgeführt. Speichern Sie und starten "
     "Sie das Spiel neu.",
     "Un error en el código del juego: el resto no se ejecutó. Guarde y reinicie el juego.",
     "游戏代码出错：其余步骤没有运行。请保存并重启游戏。",
     "遊戲程式碼發生錯誤：其餘步驟沒有執行。請存檔並重新啟動遊戲。",
     "ゲームのコードでエラーが発生したため、残りは実行されませんでした。セーブしてゲームを"
     "再起動してください。",
     "게임 코드에서 오류가 발생해 나머지는 실행되지 않았습니다. 저장한 뒤 게임을 다시 "
     "시작하세요.",
     "Błąd w kodzie gry: reszta nie została wykonana. Zapisz grę i uruchom ją ponownie."},
    {"Not run", "Non exécuté", "Nicht ausgeführt", "No ejecutado", "未运行", "未執行", "未実行",
     "실행 안 됨", "Nie wykonano"},
    {"A new mesh type: it needs a restart.", "Un nouveau type de maillage : il faut redémarrer.",
     "Ein neuer Mesh-Typ: Er braucht einen Neustart.",
     "Un tipo de malla nuevo: requiere reiniciar.", "新的网格类型：需要重启游戏。",
     "新的網格類型：需要重新啟動遊戲。", "新しいメッシュタイプです。再起動が必要です。",
     "새 메시 유형입니다. 다시 시작해야 합니다.",
     "Nowy typ siatki: wymaga ponownego uruchomienia."},
    {"Its animation ids changed: it needs a restart.",
     "Ses identifiants d'animation ont changé : il faut redémarrer.",
     "Seine Animations-IDs haben sich geändert: Er braucht einen Neustart.",
     "Sus identificadores de animación cambiaron: requiere reiniciar.",
     "其动画 ID 已变化：需要重启游戏。", "其動畫 ID 已變更：需要重新啟動遊戲。",
     "アニメーション ID が変わりました。再起動が必要です。",
     "애니메이션 ID가 바뀌었습니다. 다시 시작해야 합니다.",
     "Zmieniły się jego identyfikatory animacji: wymaga ponownego uruchomienia."},
    {"Its file is in no mod and not in the game: left as it was.",
     "Son fichier n'est dans aucun mod ni dans le jeu : rien n'a été changé.",
     "Seine Datei ist in keinem Mod und nicht im Spiel: unverändert gelassen.",
     "Su archivo no está en ningún mod ni en el juego: se dejó como estaba.",
     "其文件不在任何模组中，也不在游戏中：保持原样。",
     "其檔案不在任何模組中，也不在遊戲中：維持原樣。",
     "そのファイルはどの MOD にもゲームにもありません。元のままにしました。",
     "그 파일이 어떤 모드에도, 게임에도 없습니다. 그대로 두었습니다.",
     "Jego pliku nie ma w żadnym modzie ani w grze: pozostawiono bez zmian."},
    {"A value cannot be read: left as it was.",
     "Une valeur ne peut pas être lue : rien n'a été changé.",
     "Ein Wert kann nicht gelesen werden: unverändert gelassen.",
     "No se puede leer un valor: se dejó como estaba.", "有一个值无法读取：保持原样。",
     "有一個值無法讀取：維持原樣。", "読み取れない値があります。元のままにしました。",
     "읽을 수 없는 값이 있습니다. 그대로 두었습니다.",
     "Nie można odczytać wartości: pozostawiono bez zmian."},
    {"An error in the game's code.", "Une erreur dans le code du jeu.",
     "Ein Fehler im Code des Spiels.", "Un error en el código del juego.", "游戏代码出错。",
     "遊戲程式碼發生錯誤。", "ゲームのコードでエラーが発生しました。",
     "게임 코드에서 오류가 발생했습니다.", "Błąd w kodzie gry."},
};

// Catches a row added or lost by accident, so a deliberate change must alter the number too. It
// counts rows only: a reworded English text still compiles, and the code that looks it up must
// then be given the same wording. A .gfx step's line takes three rows, because each number picks
// its own form: 3 updated and 1 unchanged become "3 mesh types updated" and "1 unchanged", which
// "{0}, {1}" joins. In Polish, 1, 3 and 5 updated types take the first, second and third form, so
// that column needs all three even where they read alike.
static_assert(std::size(kWindowTexts) == 46);

}  // namespace

// The span points straight at the constant table, which lasts as long as the module is loaded, so
// callers may keep it and read it from several threads without a lock. Nothing is copied or built
// at the call, which keeps it cheap enough to ask for at each lookup.
std::span<const trevn::i18n::PluginTextRow> window_texts() {
    return kWindowTexts;
}

}  // namespace model_reload
