<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>FormMain</name>
    <message>
        <source>Порт:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Скорость:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>2400</source>
        <translation>2400</translation>
    </message>
    <message>
        <source>4800</source>
        <translation>4800</translation>
    </message>
    <message>
        <source>9600</source>
        <translation>9600</translation>
    </message>
    <message>
        <source>11400</source>
        <translation>11400</translation>
    </message>
    <message>
        <source>19200</source>
        <translation>19200</translation>
    </message>
    <message>
        <source>38400</source>
        <translation>38400</translation>
    </message>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>Таймаут (мс):</source>
        <translation>Timeout (ms):</translation>
    </message>
    <message>
        <source>500</source>
        <translation>500</translation>
    </message>
    <message>
        <source> Задержка для выполнения команд на устройствах (в миллисекундах) </source>
        <translation> Command delay on the devices (milliseconds) </translation>
    </message>
    <message>
        <source>Инклинометры</source>
        <translation>Inclinometers</translation>
    </message>
    <message>
        <source>Быстрый обмен</source>
        <translation>Fast exchange</translation>
    </message>
    <message>
        <source>Ответ датчика читается сразу по его приходу, без паузы перед чтением; «Таймаут (мс)» порта — наибольшее ожидание начала ответа (не меньше 5 мс). Действует с открытия порта.</source>
        <translation>The sensor&apos;s answer is read as soon as it arrives, with no pause before reading; the port&apos;s &quot;Timeout (ms)&quot; is the longest wait for the answer to begin (5 ms at least). Takes effect when the port opens.</translation>
    </message>
    <message>
        <source> Поиск подключенных датчиков </source>
        <translation> Search for connected sensors </translation>
    </message>
    <message>
        <source>Драйвер:</source>
        <translation>Driver:</translation>
    </message>
    <message>
        <source>Диапазон поиска:</source>
        <translation>Search range:</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>255</source>
        <translation>255</translation>
    </message>
    <message>
        <source>Диапазон поиска: последний адрес</source>
        <translation>Search range: last address</translation>
    </message>
    <message>
        <source>150</source>
        <translation>150</translation>
    </message>
    <message>
        <source> Изменение адреса выбранного датчика </source>
        <translation> Change the selected sensor&apos;s address </translation>
    </message>
    <message>
        <source>Текущий адрес:</source>
        <translation>Current address:</translation>
    </message>
    <message>
        <source>Новый адрес:</source>
        <translation>New address:</translation>
    </message>
    <message>
        <source>Ход поиска датчиков</source>
        <translation>Search progress</translation>
    </message>
    <message>
        <source> Показания датчика </source>
        <translation> Sensor readings </translation>
    </message>
    <message>
        <source>Интервал опроса (мс):</source>
        <translation>Poll interval (ms):</translation>
    </message>
    <message>
        <source>1000</source>
        <translation>1000</translation>
    </message>
    <message>
        <source>Пауза от конца одного цикла опроса до начала следующего (в миллисекундах); 0 — следующий цикл сразу</source>
        <translation>Pause from the end of one poll cycle to the start of the next (milliseconds); 0: the next cycle at once</translation>
    </message>
    <message>
        <source>Опрашивать выбранный датчик</source>
        <translation>Poll selected sensor</translation>
    </message>
    <message>
        <source>Опрашивать все датчики</source>
        <translation>Poll all sensors</translation>
    </message>
    <message>
        <source>Ось X:</source>
        <translation>X axis:</translation>
    </message>
    <message>
        <source>Ось Y:</source>
        <translation>Y axis:</translation>
    </message>
    <message>
        <source> Единицы измерения </source>
        <translation> Units </translation>
    </message>
    <message>
        <source>Единицы измерения</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>Градусы</source>
        <translation>Degrees</translation>
    </message>
    <message>
        <source>Секунды</source>
        <translation>Seconds</translation>
    </message>
    <message>
        <source>Температура 1:</source>
        <translation>Temperature 1:</translation>
    </message>
    <message>
        <source>Температура 2:</source>
        <translation>Temperature 2:</translation>
    </message>
    <message>
        <source>Журнал сообщений</source>
        <translation>Message log</translation>
    </message>
    <message>
        <source>Записывать показания в файл</source>
        <translation>Record readings to file</translation>
    </message>
    <message>
        <source>Переподключать порт</source>
        <translation>Reconnect port</translation>
    </message>
    <message>
        <source>Если связь с портом потеряна (адаптер отключён или обесточен), открыть его снова, как только устройство вернётся, и продолжить опрос</source>
        <translation>If the port is lost (adapter unplugged or unpowered), open it again as soon as the device returns, and go on polling</translation>
    </message>
    <message>
        <source>Сохранить журнал</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>Настройки датчика</source>
        <translation>Sensor settings</translation>
    </message>
    <message>
        <source>Включите, чтобы читать и менять настройки выбранного датчика</source>
        <translation>Turn on to read and change the selected sensor&apos;s settings</translation>
    </message>
    <message>
        <source>Режим нуля:</source>
        <translation>Zero mode:</translation>
    </message>
    <message>
        <source>Абсолютный</source>
        <translation>Absolute</translation>
    </message>
    <message>
        <source>Относительный</source>
        <translation>Relative</translation>
    </message>
    <message>
        <source>Установить режим</source>
        <translation>Set mode</translation>
    </message>
    <message>
        <source>Установить режим нуля выбранного датчика</source>
        <translation>Set the selected sensor&apos;s zero mode</translation>
    </message>
    <message>
        <source>Скорость датчика:</source>
        <translation>Sensor speed:</translation>
    </message>
    <message>
        <source>Установить скорость</source>
        <translation>Set speed</translation>
    </message>
    <message>
        <source>Установить скорость обмена выбранного датчика</source>
        <translation>Set the selected sensor&apos;s baud rate</translation>
    </message>
    <message>
        <source>Постоянная фильтра:</source>
        <translation>Filter constant:</translation>
    </message>
    <message>
        <source>Установить фильтр</source>
        <translation>Set filter</translation>
    </message>
    <message>
        <source>Установить постоянную фильтра выбранного датчика</source>
        <translation>Set the selected sensor&apos;s filter constant</translation>
    </message>
    <message>
        <source>Сохранить настройки</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>Сохранить настройки в памяти датчика</source>
        <translation>Save the settings in the sensor&apos;s memory</translation>
    </message>
    <message>
        <source>Заводские настройки</source>
        <translation>Factory reset</translation>
    </message>
    <message>
        <source>Вернуть датчику заводские настройки (адрес и скорость могут измениться)</source>
        <translation>Restore the sensor&apos;s factory settings (its address and speed may change)</translation>
    </message>
    <message>
        <source>Сохранить список датчиков</source>
        <translation>Save sensor list</translation>
    </message>
    <message>
        <source>Показания всех датчиков</source>
        <translation>Readings of all sensors</translation>
    </message>
    <message>
        <source>Открыть график показаний и их статистику</source>
        <translation>Open the chart of the readings and their statistics</translation>
    </message>
    <message>
        <source>График</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Addr.</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Температура 1</source>
        <translation>Temperature 1</translation>
    </message>
    <message>
        <source>Температура 2</source>
        <translation>Temperature 2</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Сбоев</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Открыть порт (F2)</source>
        <translation>Open port (F2)</translation>
    </message>
    <message>
        <source>Открыть COM-порт</source>
        <translation>Open the COM port</translation>
    </message>
    <message>
        <source>Закрыть порт (F3)</source>
        <translation>Close port (F3)</translation>
    </message>
    <message>
        <source>Закрыть COM-порт</source>
        <translation>Close the COM port</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Завершение работы</source>
        <translation>Quit the program</translation>
    </message>
    <message>
        <source>Начать поиск (F5)</source>
        <translation>Search (F5)</translation>
    </message>
    <message>
        <source>Начать поиск датчиков</source>
        <translation>Start searching for sensors</translation>
    </message>
    <message>
        <source>Прервать поиск (F6)</source>
        <translation>Stop search (F6)</translation>
    </message>
    <message>
        <source>Быстрый поиск датчика (F7)</source>
        <translation>Quick search (F7)</translation>
    </message>
    <message>
        <source>Данная функция корректно работает если в линии подключен только один датчик.</source>
        <translation>Works correctly only with a single sensor on the line.</translation>
    </message>
    <message>
        <source>Задать адрес (F8)</source>
        <translation>Set address (F8)</translation>
    </message>
    <message>
        <source>Задать адрес датчика</source>
        <translation>Set the sensor&apos;s address</translation>
    </message>
    <message>
        <source>Очистить журнал</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>Очистить журнал сообщений</source>
        <translation>Clear the message log</translation>
    </message>
</context>
<context>
    <name>TAlarmDialog</name>
    <message>
        <source>предел по оси X должен быть неотрицательным числом (пусто: без предела).</source>
        <translation>the X axis limit must be a non-negative number (empty: no limit).</translation>
    </message>
    <message>
        <source>предел по оси Y должен быть неотрицательным числом (пусто: без предела).</source>
        <translation>the Y axis limit must be a non-negative number (empty: no limit).</translation>
    </message>
    <message>
        <source>эталон по оси X должен быть числом.</source>
        <translation>the X axis reference must be a number.</translation>
    </message>
    <message>
        <source>эталон по оси Y должен быть числом.</source>
        <translation>the Y axis reference must be a number.</translation>
    </message>
    <message>
        <source>гистерезис по оси X должен быть неотрицательным числом меньше предела (пусто: десятая часть предела).</source>
        <translation>the X axis hysteresis must be a non-negative number below the limit (empty: a tenth of the limit).</translation>
    </message>
    <message>
        <source>гистерезис по оси Y должен быть неотрицательным числом меньше предела (пусто: десятая часть предела).</source>
        <translation>the Y axis hysteresis must be a non-negative number below the limit (empty: a tenth of the limit).</translation>
    </message>
    <message>
        <source>число показаний подряд должно быть не больше %1.</source>
        <translation>the readings in a row must be %1 at most.</translation>
    </message>
    <message>
        <source>число показаний подряд должно быть целым, не меньше %1.</source>
        <translation>the readings in a row must be a whole number, %1 at least.</translation>
    </message>
    <message>
        <source>число циклов без ответа должно быть не больше %1.</source>
        <translation>the cycles without an answer must be %1 at most.</translation>
    </message>
    <message>
        <source>число циклов без ответа должно быть целым, не меньше %1.</source>
        <translation>the cycles without an answer must be a whole number, %1 at least.</translation>
    </message>
    <message>
        <source>Тревоги датчика #%1 [%2]</source>
        <translation>Alarms of sensor #%1 [%2]</translation>
    </message>
    <message>
        <source>угл. с</source>
        <translation>arcsec</translation>
    </message>
    <message>
        <source>град.</source>
        <translation>deg</translation>
    </message>
    <message>
        <source>Ось X</source>
        <translation>X axis</translation>
    </message>
    <message>
        <source>Ось Y</source>
        <translation>Y axis</translation>
    </message>
    <message>
        <source>Предел (%1):</source>
        <translation>Limit (%1):</translation>
    </message>
    <message>
        <source>Эталон (%1):</source>
        <translation>Reference (%1):</translation>
    </message>
    <message>
        <source>Гистерезис (%1):</source>
        <translation>Hysteresis (%1):</translation>
    </message>
    <message>
        <source> ось X</source>
        <translation> X axis</translation>
    </message>
    <message>
        <source> ось Y</source>
        <translation> Y axis</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>1/10 предела</source>
        <translation>1/10 of limit</translation>
    </message>
    <message>
        <source>Показаний подряд для тревоги и её снятия:</source>
        <translation>Readings in a row to raise or clear an alarm:</translation>
    </message>
    <message>
        <source>Циклов без ответа для тревоги &quot;нет ответа&quot;:</source>
        <translation>Cycles without an answer for a &quot;no answer&quot; alarm:</translation>
    </message>
    <message>
        <source>Принять текущее положение за эталон</source>
        <translation>Take the current position as reference</translation>
    </message>
    <message>
        <source>Эталоны осей := последние показания датчика</source>
        <translation>Axis references := the sensor&apos;s latest readings</translation>
    </message>
    <message>
        <source>Установить</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Снять тревоги</source>
        <translation>Remove alarms</translation>
    </message>
    <message>
        <source>Больше не следить за этим датчиком</source>
        <translation>Stop watching this sensor</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Тревоги</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>Для датчика #%1 [%2] </source>
        <translation>For sensor #%1 [%2] </translation>
    </message>
</context>
<context>
    <name>TAlarmPanel</name>
    <message>
        <source>Квитировать</source>
        <translation>Acknowledge</translation>
    </message>
    <message>
        <source>Квитировать тревоги, которые уже сняты</source>
        <translation>Acknowledge the alarms that are over</translation>
    </message>
    <message>
        <source>Тревоги…</source>
        <translation>Alarms…</translation>
    </message>
    <message>
        <source>Пределы тревоги выбранного в таблице датчика (или двойной щелчок по строке)</source>
        <translation>Alarm limits of the sensor selected in the table (or double-click its row)</translation>
    </message>
</context>
<context>
    <name>TChartPicture</name>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Скопировать изображение графика и статистики в буфер обмена</source>
        <translation>Copy the picture of the chart and its statistics to the clipboard</translation>
    </message>
    <message>
        <source>Сохранить изображение…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>Сохранить изображение графика и статистики в файл PNG или SVG</source>
        <translation>Save the picture of the chart and its statistics as a PNG or SVG file</translation>
    </message>
    <message>
        <source>Изображение PNG (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>Рисунок SVG (*.svg)</source>
        <translation>SVG drawing (*.svg)</translation>
    </message>
    <message>
        <source>Сохранить изображение графика</source>
        <translation>Save the chart picture</translation>
    </message>
    <message>
        <source>Не удалось сохранить изображение в файл %1: %2</source>
        <translation>Could not save the picture to file %1: %2</translation>
    </message>
</context>
<context>
    <name>TChartRecording</name>
    <message>
        <source>Открыть запись…</source>
        <translation>Open recording…</translation>
    </message>
    <message>
        <source>Показать на графике показания, записанные в файл CSV</source>
        <translation>Show readings recorded to a CSV file on the chart</translation>
    </message>
    <message>
        <source>Живые показания</source>
        <translation>Live readings</translation>
    </message>
    <message>
        <source>Закрыть запись и вернуться к показаниям опроса</source>
        <translation>Close the recording and return to the polled readings</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Остановить чтение: прочитанное останется на графике</source>
        <translation>Stop reading: what has been read stays on the chart</translation>
    </message>
    <message>
        <source>пропущено %1 строки</source>
        <translation>%1 lines skipped</translation>
    </message>
    <message>
        <source>пропущено %1 строк</source>
        <translation>%1 lines skipped</translation>
    </message>
    <message>
        <source>Чтение файла %1…</source>
        <translation>Reading file %1…</translation>
    </message>
    <message>
        <source>Открыть запись</source>
        <translation>Open recording</translation>
    </message>
    <message>
        <source>В файле %1 нет показаний.</source>
        <translation>File %1 holds no readings.</translation>
    </message>
    <message>
        <source>Запись: %1</source>
        <translation>Recording: %1</translation>
    </message>
    <message>
        <source>, прочитана не до конца</source>
        <translation>, read in part</translation>
    </message>
    <message>
        <source>пропущена %1 строка</source>
        <comment>1</comment>
        <translation>%1 line skipped</translation>
    </message>
    <message>
        <source>пропущена %1 строка</source>
        <comment>21, 31, 101…</comment>
        <translation>%1 lines skipped</translation>
    </message>
</context>
<context>
    <name>TChartSpanSelection</name>
    <message>
        <source>Сбросить интервал</source>
        <translation>Clear span</translation>
    </message>
    <message>
        <source>Снять выделенный интервал (Esc): статистика снова по видимому участку. Интервал выделяется перетаскиванием по графику с нажатой клавишей Shift</source>
        <translation>Clear the selected span (Esc): the statistics cover the visible part again. Select a span by dragging across the chart with Shift held</translation>
    </message>
    <message>
        <source>Выделенный интервал: %1 — %2, %3</source>
        <translation>Selected span: %1 — %2, %3</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 ч %2 мин %3 с</source>
        <translation>%1 h %2 min %3 s</translation>
    </message>
    <message>
        <source>%1 мин %2 с</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>Статистика выделенного интервала</source>
        <translation>Statistics of the selected span</translation>
    </message>
</context>
<context>
    <name>TFormChart</name>
    <message>
        <source>График показаний</source>
        <translation>Readings chart</translation>
    </message>
    <message>
        <source>Датчик:</source>
        <translation>Sensor:</translation>
    </message>
    <message>
        <source>Датчик, показания которого показывает график</source>
        <translation>The sensor whose readings the chart shows</translation>
    </message>
    <message>
        <source>Интервал:</source>
        <translation>Span:</translation>
    </message>
    <message>
        <source>1 мин</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 мин</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 ч</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>6 ч</source>
        <translation>6 h</translation>
    </message>
    <message>
        <source>24 ч</source>
        <translation>24 h</translation>
    </message>
    <message>
        <source>Сколько последних показаний видно на графике</source>
        <translation>How much of the latest readings the chart shows</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Остановить график; показания по-прежнему сохраняются</source>
        <translation>Stop the chart; the readings are still kept</translation>
    </message>
    <message>
        <source>Следовать</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>Вернуть интервал и показывать последние показания (колесо мыши — масштаб, перетаскивание — сдвиг)</source>
        <translation>Restore the span and show the latest readings (mouse wheel: zoom, drag: pan)</translation>
    </message>
    <message>
        <source>Принять за ноль</source>
        <translation>Set as zero</translation>
    </message>
    <message>
        <source>Показывать углы относительно последнего показания (датчику ничего не передаётся)</source>
        <translation>Show the angles relative to the latest reading (nothing is sent to the sensor)</translation>
    </message>
    <message>
        <source>Абсолютные значения</source>
        <translation>Absolute values</translation>
    </message>
    <message>
        <source>Показывать углы так, как их передаёт датчик</source>
        <translation>Show the angles as the sensor reports them</translation>
    </message>
    <message>
        <source>Температура 1, °C</source>
        <translation>Temperature 1, °C</translation>
    </message>
    <message>
        <source>Температура 2, °C</source>
        <translation>Temperature 2, °C</translation>
    </message>
    <message>
        <source>Температура, °C</source>
        <translation>Temperature, °C</translation>
    </message>
    <message>
        <source>Колесо мыши — масштаб по времени, перетаскивание — сдвиг</source>
        <translation>Mouse wheel: zoom in time, drag: pan</translation>
    </message>
    <message>
        <source>Отсчётов</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>Среднее</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>СКО</source>
        <translation>Std. dev.</translation>
    </message>
    <message>
        <source>Минимум</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>Максимум</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>Размах</source>
        <translation>Peak-to-peak</translation>
    </message>
    <message>
        <source>Температура 1</source>
        <translation>Temperature 1</translation>
    </message>
    <message>
        <source>Температура 2</source>
        <translation>Temperature 2</translation>
    </message>
    <message>
        <source>Статистика видимого участка</source>
        <translation>Statistics of the visible span</translation>
    </message>
    <message>
        <source>%1, адрес %2</source>
        <translation>%1, address %2</translation>
    </message>
    <message>
        <source>угл. с</source>
        <translation>arcsec</translation>
    </message>
    <message>
        <source>Угол, %1</source>
        <translation>Angle, %1</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Относительно: X = %1, Y = %2 %3</source>
        <translation>Relative to: X = %1, Y = %2 %3</translation>
    </message>
</context>
<context>
    <name>TFormLevel</name>
    <message>
        <source>Уровень</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Датчик:</source>
        <translation>Sensor:</translation>
    </message>
    <message>
        <source>Датчик, показания которого показывает уровень</source>
        <translation>The sensor whose readings the level shows</translation>
    </message>
    <message>
        <source>Допуск:</source>
        <translation>Tolerance:</translation>
    </message>
    <message>
        <source>Допуск по оси, для которой в настройке тревоги датчика не задан предел</source>
        <translation>Tolerance on an axis that has no limit in the sensor&apos;s alarm setting</translation>
    </message>
    <message>
        <source>Отклонение по X</source>
        <translation>X deviation</translation>
    </message>
    <message>
        <source>Отклонение по Y</source>
        <translation>Y deviation</translation>
    </message>
    <message>
        <source>%1, адрес %2</source>
        <translation>%1, address %2</translation>
    </message>
    <message>
        <source>Нет показаний: %1</source>
        <translation>No readings: %1</translation>
    </message>
    <message>
        <source>Нет показаний. X: %1 Y: %2</source>
        <translation>No readings. X: %1 Y: %2</translation>
    </message>
    <message>
        <source>Нет показания по оси %1: %2</source>
        <translation>No reading on the %1 axis: %2</translation>
    </message>
    <message>
        <source> угл. с</source>
        <translation> arcsec</translation>
    </message>
    <message>
        <source>Нет показаний</source>
        <translation>No readings</translation>
    </message>
    <message>
        <source>Допуск по %1: ±%2 (%3)</source>
        <translation>Tolerance on %1: ±%2 (%3)</translation>
    </message>
    <message>
        <source>предел тревоги</source>
        <translation>alarm limit</translation>
    </message>
    <message>
        <source>задан в окне</source>
        <translation>set in the window</translation>
    </message>
    <message>
        <source>Эталон: X = %1, Y = %2 (%3)</source>
        <translation>Reference: X = %1, Y = %2 (%3)</translation>
    </message>
    <message>
        <source>из настройки тревоги</source>
        <translation>from the alarm setting</translation>
    </message>
    <message>
        <source>тревога не задана</source>
        <translation>no alarm set</translation>
    </message>
    <message>
        <source>Открыть уровень: наклон датчика относительно эталона и допуск</source>
        <translation>Open the level: the sensor&apos;s tilt from its reference, and the tolerance</translation>
    </message>
    <message>
        <source>В допуске</source>
        <translation>Within tolerance</translation>
    </message>
    <message>
        <source>Вне допуска: </source>
        <translation>Out of tolerance: </translation>
    </message>
</context>
<context>
    <name>TFormMain</name>
    <message>
        <source>Неизвестная ошибка.</source>
        <translation>Unknown error.</translation>
    </message>
</context>
<context>
    <name>TLevelTarget</name>
    <message>
        <source>Нет показаний</source>
        <translation>No readings</translation>
    </message>
</context>
<context>
    <name>TPanelContext</name>
    <message>
        <source>Неверный адрес</source>
        <translation>Wrong address</translation>
    </message>
</context>
<context>
    <name>TPortPanel</name>
    <message>
        <source>сер. № %1</source>
        <translation>S/N %1</translation>
    </message>
    <message>
        <source>Описание</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Производитель</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Серийный номер</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Постоянное имя</source>
        <translation>Persistent name</translation>
    </message>
    <message>
        <source>Ошибка указания времени выполнения команды (в миллисекудах)!</source>
        <translation>Wrong command delay (milliseconds)!</translation>
    </message>
    <message>
        <source>Не указан COM-порт!</source>
        <translation>No COM port given!</translation>
    </message>
</context>
<context>
    <name>TSearchPanel</name>
    <message>
        <source>На всех скоростях</source>
        <translation>At all speeds</translation>
    </message>
    <message>
        <source>Поиск и быстрый поиск проходят по очереди все скорости линии; порт остаётся на первой скорости, где найдены датчики</source>
        <translation>Search and quick search try every line speed in turn; the port stays at the first speed where sensors are found</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Адрес 0 запрещён для указания диапазона поиска.<byte value="xd"/>Если вы не знаете адреса и датчик в шлейфе один, воспользуйтесь кнопкой &quot;Быстрый поиск датчика&quot;</source>
        <translation>Address 0 is not allowed in the search range.<byte value="xd"/>If you do not know the address and the sensor is alone on the line, use the &quot;Quick search&quot; button</translation>
    </message>
    <message>
        <source>Неверно задан диапазон адресов для поиска датчиков!</source>
        <translation>Wrong address range for the sensor search!</translation>
    </message>
</context>
<context>
    <name>TSensorListPanel</name>
    <message>
        <source>Некорректно указан адрес датчика.<byte value="xd"/>Адрес должен находиться в диапазоне от 0 до 255.</source>
        <translation>Wrong sensor address.<byte value="xd"/>The address must be between 0 and 255.</translation>
    </message>
    <message>
        <source>Датчик с адресом 0 будет работать некорреткно.<byte value="xd"/>Вы действительно хотите присвоить датчику данный адрес?</source>
        <translation>A sensor at address 0 will not work correctly.<byte value="xd"/>Do you really want to give the sensor this address?</translation>
    </message>
</context>
<context>
    <name>TSensorSettingsPanel</name>
    <message>
        <source>Недоступно: датчик этого типа сохраняет настройки сразу при их установке.</source>
        <translation>Unavailable: a sensor of this type saves its settings as soon as they are set.</translation>
    </message>
    <message>
        <source>Недоступно: датчик этого типа не поддерживает эту операцию.</source>
        <translation>Unavailable: a sensor of this type does not support this operation.</translation>
    </message>
    <message>
        <source>Заводские настройки</source>
        <translation>Factory settings</translation>
    </message>
    <message>
        <source>Вернуть датчику #%1 [%2] заводские настройки?<byte value="xd"/>Его адрес и скорость могут измениться, и датчик придётся искать заново.</source>
        <translation>Restore the factory settings of sensor #%1 [%2]?<byte value="xd"/>Its address and speed may change, and the sensor will have to be found again.</translation>
    </message>
    <message>
        <source>Скорость датчика</source>
        <translation>Sensor speed</translation>
    </message>
    <message>
        <source>Датчик #%1 [%2] теперь отвечает только на скорости %3 бод.<byte value="xd"/>Переоткрыть порт на этой скорости и проверить, отвечает ли датчик?</source>
        <translation>Sensor #%1 [%2] now answers only at %3 baud.<byte value="xd"/>Reopen the port at this speed and check that the sensor answers?</translation>
    </message>
</context>
<context>
    <name>TSensorTablePanel</name>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>Было: </source>
        <translation>Was: </translation>
    </message>
    <message>
        <source>Тревога: </source>
        <translation>Alarm: </translation>
    </message>
    <message>
        <source>; было: </source>
        <translation>; was: </translation>
    </message>
    <message>
        <source>Сбоев</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Температура</source>
        <translation>Temperature</translation>
    </message>
</context>
<context>
    <name>TextFormat</name>
    <message>
        <source>&quot;%1&quot; не является допустимым целым числом.</source>
        <translation>&quot;%1&quot; is not a valid integer.</translation>
    </message>
    <message>
        <source>Формат &quot;%1&quot; неверен или несовместим с аргументом.</source>
        <translation>Format &quot;%1&quot; is invalid or does not match its argument.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Настройка инклинометров на линии RS-485.</source>
        <translation>Configures the inclinometers on an RS-485 line.</translation>
    </message>
    <message>
        <source>Выбрать порт PATH при запуске (добавить его в список, если его там нет).</source>
        <translation>Choose port PATH at start (add it to the list when it is missing).</translation>
    </message>
    <message>
        <source>Язык окна: ru, en или system (язык системы); действует вместо настройки Language.</source>
        <translation>The window&apos;s language: ru, en or system (the system&apos;s); overrides the Language setting.</translation>
    </message>
    <message>
        <source>Tarvel: --lang: &quot;%1&quot; не язык; возможны %2.
</source>
        <translation>Tarvel: --lang: &quot;%1&quot; is no language; use one of %2.
</translation>
    </message>
</context>
</TS>
