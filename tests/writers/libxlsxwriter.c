/* Workbooks written by libxlsxwriter (the C library), one per group of features it offers.
 *
 *   libxlsxwriter OUTDIR IMAGEDIR
 *
 * Built by make-corpus.sh against Debian's libxlsxwriter-dev. Exits non-zero naming the first call
 * the library refuses. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <xlsxwriter.h>

/* Builds six workbooks, one per feature function, each following the same path: book creates the
   workbook under out_dir, the function fills its sheets, and close_book has the library assemble
   the file. main must set both folders before anything else runs, since book and image read them.
   Calls whose result goes through check end the whole run at the first refusal, which leaves
   workbooks closed earlier on disk and the current one unfinished. Row and column arguments count
   from 0, while the formula strings use A1 references that count from 1. */
static const char *out_dir, *image_dir;

/* OUTDIR/NAME or IMAGEDIR/NAME; the string lives until the program ends. */
static const char *in_dir(const char *dir, const char *name) {
  /* The extra 2 covers the slash and the terminating null: "out" and "a.xlsx" need 3 + 6 + 2 = 11
     bytes. */
  const size_t size = strlen(dir) + strlen(name) + 2;
  char *path = malloc(size);
  if (!path) {
    fputs("out of memory\n", stderr);
    exit(1);
  }
  snprintf(path, size, "%s/%s", dir, name);
  return path;
}

/* Each call allocates a new path, even for a picture already used, so option structs may keep the
   pointer without any ownership rules. */
static const char *image(const char *name) { return in_dir(image_dir, name); }

/* The label says which step failed and the library supplies the reason. The exit skips closing the
   workbook, and as the file is put together only on closing, a refused step leaves no finished
   file for it. */
static void check(lxw_error error, const char *what) {
  if (error != LXW_NO_ERROR) {
    fprintf(stderr, "%s: %s\n", what, lxw_strerror(error));
    exit(1);
  }
}

/* Takes the name without its extension; the same name also goes into the document title. A nonzero
   constant_memory turns on the library's row streaming, which limits the order in which cells may
   be written. */
static lxw_workbook *book(const char *name, int constant_memory) {
  char file[256];
  snprintf(file, sizeof file, "%s.xlsx", name);
  /* A null tmpdir leaves the choice of folder for the library's temporary files to its default. */
  lxw_workbook_options options = {.constant_memory = (uint8_t)constant_memory, .tmpdir = NULL, .use_zip64 = 0};
  lxw_workbook *workbook = workbook_new_opt(in_dir(out_dir, file), &options);
  if (!workbook) {
    fprintf(stderr, "cannot make %s\n", file);
    exit(1);
  }
  /* Being static, the buffer outlives this call, but the next call overwrites it. Each feature
     function closes its workbook before the next one is made, so no open workbook can end up with
     another's title. */
  static char title[128];
  snprintf(title, sizeof title, "Morvaine %s", name);
  /* A fixed creation time keeps the files the same from one run to the next. */
  struct tm created = {.tm_year = 124, .tm_mon = 0, .tm_mday = 1, .tm_hour = 12};
  /* tm_year counts from 1900 and tm_mon from 0, so 124 stands for 1900 + 124 and 0 for January.
     timegm reads the fields as UTC, so the time zone of the machine cannot shift the stamp. */
  lxw_doc_properties properties = {.title = title, .subject = "libxlsxwriter workbook", .author = "Morvaine Tests",
                                   .company = "Morvaine", .keywords = "writers, libxlsxwriter",
                                   .comments = "made by make-corpus.sh", .created = timegm(&created)};
  check(workbook_set_properties(workbook, &properties), "properties");
  return workbook;
}

/* Closing writes the file and frees the workbook with its sheets, formats and charts, so none of
   those pointers may be used afterwards and nothing else has to free them. */
static void close_book(lxw_workbook *workbook, const char *name) { check(workbook_close(workbook), name); }

/* A heading row over a small table of numbers, from (top, left). */
static void numbers(lxw_worksheet *sheet, int rows, int top, int left) {
  static const char *regions[] = {"East", "West", "North", "South"};
  static const char *heads[] = {"Region", "Item", "Units", "Price"};
  for (int c = 0; c < 4; ++c) worksheet_write_string(sheet, top, left + c, heads[c], NULL);
  /* Starting at 1 leaves row top to the headings: with rows = 6 and top = 0 the table fills rows 0
     to 6. */
  for (int r = 1; r <= rows; ++r) {
    char item[32];
    snprintf(item, sizeof item, "Item %d", r);
    /* The remainder picks the region, so the first data row gets "West" and "East" first appears
       at r = 4. */
    worksheet_write_string(sheet, top + r, left, regions[r % 4], NULL);
    worksheet_write_string(sheet, top + r, left + 1, item, NULL);
    /* The remainder keeps the units between 1 and 23 without random numbers: r = 3 gives 21 + 1 =
       22 and r = 4 gives 28 % 23 + 1 = 6. */
    worksheet_write_number(sheet, top + r, left + 2, (r * 7) % 23 + 1, NULL);
    worksheet_write_number(sheet, top + r, left + 3, r * 1.25, NULL);
  }
}

/* ---- Pictures in page headers and footers (PNG, JPEG, BMP) and in a sheet -------------------- */
static void header_pictures(void) {
  lxw_workbook *wb = book("header-pictures", 0);
  /* Both, and pictures of each kind in the sheet itself. libxlsxwriter names the drawing part of
   * a sheet after the header drawings before it (a relationship to a part it does not write), so
   * this sheet comes first. */
  lxw_worksheet *both = workbook_add_worksheet(wb, "Both");
  worksheet_write_string(both, 0, 0, "pictures in the header, the footer and the sheet", NULL);
  /* &C selects the centre section and &G marks where its picture goes. The number of &G codes must
     equal the number of images given, or the library refuses the call. */
  lxw_header_footer_options centre = {.image_center = (char *)image("picture.png")};
  check(worksheet_set_header_opt(both, "&C&G", &centre), "centre header picture");
  lxw_header_footer_options right = {.image_right = (char *)image("picture.bmp")};
  check(worksheet_set_footer_opt(both, "&LMorvaine&R&G", &right), "right footer picture");
  check(worksheet_insert_image(both, 2, 1, image("picture.png")), "PNG picture");
  /* The scale doubles the picture in both directions, and the offsets, in pixels, move it inside
     its anchor cell E3. */
  lxw_image_options scaled = {.x_scale = 2, .y_scale = 2, .x_offset = 5, .y_offset = 3};
  check(worksheet_insert_image_opt(both, 2, 4, image("picture.jpg"), &scaled), "JPEG picture");
  /* The url makes the picture itself a link, and the description becomes its alternative text. */
  lxw_image_options linked = {.url = "https://example.com/picture", .description = "a BMP picture"};
  check(worksheet_insert_image_opt(both, 9, 1, image("picture.bmp"), &linked), "BMP picture");
  check(worksheet_insert_image(both, 9, 4, image("picture.gif")), "GIF picture");

  lxw_worksheet *header = workbook_add_worksheet(wb, "Header");
  numbers(header, 6, 0, 0);
  /* One picture per section matches the three &G codes below; the word in the centre section
     follows that section's picture. The margin is in inches. */
  lxw_header_footer_options three = {.margin = 0.4, .image_left = (char *)image("picture.png"),
                                     .image_center = (char *)image("picture.jpg"),
                                     .image_right = (char *)image("picture.bmp")};
  check(worksheet_set_header_opt(header, "&L&G&C&G Statements&R&G", &three), "header pictures");
  /* &P prints the page number and &N the number of pages. */
  check(worksheet_set_footer(header, "&CPage &P of &N"), "plain footer");
  worksheet_set_landscape(header);

  lxw_worksheet *footer = workbook_add_worksheet(wb, "Footer");
  numbers(footer, 4, 0, 0);
  /* The quoted part after &L sets font and style for the text that follows, and &D prints the
     current date. */
  check(worksheet_set_header(footer, "&L&\"Arial,Bold\"Statements&R&D"), "plain header");
  /* Only the left and right sections hold pictures. The centre shows the file name through &F, so
     image_center stays null and the count of two still agrees. */
  lxw_header_footer_options two = {.margin = 0.3, .image_left = (char *)image("picture.jpg"),
                                   .image_right = (char *)image("picture.png")};
  check(worksheet_set_footer_opt(footer, "&L&G&C&F&R&G", &two), "footer pictures");
  close_book(wb, "header-pictures");
}

/* ---- A GIF picture in a page header and footer ---------------------------------------------- */
static void header_picture_gif(void) {
  lxw_workbook *wb = book("header-picture-gif", 0);
  lxw_worksheet *sheet = workbook_add_worksheet(wb, "GIF");
  numbers(sheet, 3, 0, 0);
  /* The picture sits in the left section here and in the centre section of the footer, each with
     its own single &G. */
  lxw_header_footer_options header = {.image_left = (char *)image("picture.gif")};
  check(worksheet_set_header_opt(sheet, "&L&G&RStatements", &header), "GIF header picture");
  lxw_header_footer_options footer = {.image_center = (char *)image("picture.gif")};
  check(worksheet_set_footer_opt(sheet, "&C&G", &footer), "GIF footer picture");
  close_book(wb, "header-picture-gif");
}

/* ---- Embedded charts of each kind and a chart sheet ----------------------------------------- */
static lxw_chart_series *series(lxw_chart *chart, int col) {
  /* The null ranges create an empty series, which the calls below fill by sheet name and cell
     indices. For col = 1 the categories are Data!A2:A7, the values B2:B7 and the name comes from
     B1. This works only in a workbook whose "Data" sheet has that layout. */
  lxw_chart_series *s = chart_add_series(chart, NULL, NULL);
  chart_series_set_categories(s, "Data", 1, 0, 6, 0);
  chart_series_set_values(s, "Data", 1, col, 6, col);
  chart_series_set_name_range(s, "Data", 0, col);
  return s;
}

static void charts(void) {
  lxw_workbook *wb = book("charts", 0);
  lxw_worksheet *data = workbook_add_worksheet(wb, "Data");
  static const char *heads[] = {"Month", "East", "West", "Total"};
  for (int c = 0; c < 4; ++c) worksheet_write_string(data, 0, c, heads[c], NULL);
  /* These six rows are the ones that series refers to, so a change in their number must be made
     there and in the scatter chart's ranges too. */
  for (int r = 1; r <= 6; ++r) {
    char month[8], formula[32];
    snprintf(month, sizeof month, "M%d", r);
    /* Row index r is row r + 1 in A1 notation, so r = 1 gives "=B2+C2". */
    snprintf(formula, sizeof formula, "=B%d+C%d", r + 1, r + 1);
    worksheet_write_string(data, r, 0, month, NULL);
    worksheet_write_number(data, r, 1, r * 3 + 1, NULL);
    worksheet_write_number(data, r, 2, 20 - r * 2, NULL);
    /* The library does not calculate formulas, so the result is passed in to be stored with the
       cell. It repeats the two expressions above and must change with them: r = 1 gives 4 + 18 =
       22. */
    worksheet_write_formula_num(data, r, 3, formula, NULL, r * 3 + 1 + 20 - r * 2);
  }

  lxw_chart *column = workbook_add_chart(wb, LXW_CHART_COLUMN);
  lxw_chart_fill yellow = {.color = LXW_COLOR_YELLOW};
  lxw_chart_line black = {.color = LXW_COLOR_BLACK};
  lxw_chart_series *east = series(column, 1);
  chart_series_set_fill(east, &yellow);
  chart_series_set_line(east, &black);
  chart_series_set_labels(series(column, 2));
  chart_title_set_name(column, "Columns");
  chart_axis_set_name(column->x_axis, "Month");
  chart_axis_set_name(column->y_axis, "Units");
  chart_axis_major_gridlines_set_visible(column->y_axis, LXW_TRUE);
  chart_legend_set_position(column, LXW_CHART_LEGEND_BOTTOM);
  check(worksheet_insert_chart(data, 1, 5, column), "column chart");

  lxw_chart *line = workbook_add_chart(wb, LXW_CHART_LINE);
  lxw_chart_series *marked = series(line, 1);
  chart_series_set_marker_type(marked, LXW_CHART_MARKER_DIAMOND);
  /* The last argument matters only for polynomial and moving-average trendlines, so 0 has no
     effect on a linear one. */
  chart_series_set_trendline(marked, LXW_CHART_TRENDLINE_TYPE_LINEAR, 0);
  lxw_chart_line dashed = {.color = LXW_COLOR_RED, .dash_type = LXW_CHART_LINE_DASH_DASH};
  lxw_chart_series *west = series(line, 2);
  chart_series_set_line(west, &dashed);
  chart_title_set_name(line, "Lines");
  /* Scales the default chart size, making this one a fifth wider and a fifth lower. */
  lxw_chart_options smaller = {.x_scale = 1.2, .y_scale = 0.8};
  check(worksheet_insert_chart_opt(data, 17, 5, line, &smaller), "line chart");

  lxw_chart *pie = workbook_add_chart(wb, LXW_CHART_PIE);
  lxw_chart_series *share = series(pie, 3);
  lxw_chart_fill red = {.color = LXW_COLOR_RED}, green = {.color = 0x00B050};
  lxw_chart_point first = {.fill = &red}, second = {.fill = &green};
  /* The library reads the points in order up to the null, which must stay last. Two entries colour
     the first two of the six slices, and the other four keep their automatic colours. */
  lxw_chart_point *points[] = {&first, &second, NULL};
  check(chart_series_set_points(share, points), "pie points");
  chart_title_set_name(pie, "Share");
  check(worksheet_insert_chart(data, 1, 13, pie), "pie chart");

  lxw_chart *scatter = workbook_add_chart(wb, LXW_CHART_SCATTER_SMOOTH_WITH_MARKERS);
  /* The ranges are given as formulas because the horizontal values are the East numbers, not the
     month names that series would set. */
  lxw_chart_series *by_east = chart_add_series(scatter, "=Data!$B$2:$B$7", "=Data!$C$2:$C$7");
  chart_series_set_name(by_east, "West by East");
  check(worksheet_insert_chart(data, 17, 13, scatter), "scatter chart");

  /* This sheet holds no cells of its own; its charts read the "Data" sheet by name. */
  lxw_worksheet *more = workbook_add_worksheet(wb, "Charts");
  lxw_chart *bar = workbook_add_chart(wb, LXW_CHART_BAR_STACKED);
  series(bar, 1);
  series(bar, 2);
  /* A default chart is 480 by 288 pixels, or 7.5 default columns by 14.4 default rows, so steps of
     8 columns and 16 rows keep the four charts on this sheet apart. */
  check(worksheet_insert_chart(more, 0, 0, bar), "bar chart");
  lxw_chart *area = workbook_add_chart(wb, LXW_CHART_AREA);
  lxw_chart_pattern pattern = {.type = LXW_CHART_PATTERN_PERCENT_20, .fg_color = LXW_COLOR_NAVY,
                               .bg_color = LXW_COLOR_WHITE};
  chart_series_set_pattern(series(area, 3), &pattern);
  check(worksheet_insert_chart(more, 0, 8, area), "area chart");
  lxw_chart *doughnut = workbook_add_chart(wb, LXW_CHART_DOUGHNUT);
  series(doughnut, 1);
  check(worksheet_insert_chart(more, 16, 0, doughnut), "doughnut chart");
  lxw_chart *radar = workbook_add_chart(wb, LXW_CHART_RADAR_FILLED);
  series(radar, 2);
  check(worksheet_insert_chart(more, 16, 8, radar), "radar chart");

  /* A stacked column chart on a chart sheet of its own. */
  lxw_chartsheet *sheet = workbook_add_chartsheet(wb, "Chart Sheet");
  /* A chart object can be placed only once, so the chart sheet needs one of its own. This type
     scales each month to 100 percent: month 1 has 4 and 18, so East takes 4 / 22, about 18
     percent. */
  lxw_chart *stacked = workbook_add_chart(wb, LXW_CHART_COLUMN_STACKED_PERCENT);
  series(stacked, 1);
  series(stacked, 2);
  chart_title_set_name(stacked, "Stacked");
  check(chartsheet_set_chart(sheet, stacked), "chart sheet");
  close_book(wb, "charts");
}

/* ---- Tables with calculated columns and totals ---------------------------------------------- */
static void tables(void) {
  lxw_workbook *wb = book("tables", 0);
  lxw_worksheet *sales = workbook_add_worksheet(wb, "Sales");
  lxw_format *money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00");
  /* Rows 1 to 8 hold the data; row 0 is left for the headings and row 9 for the totals, both of
     which the table call writes. */
  for (int r = 1; r <= 8; ++r) {
    char item[16];
    snprintf(item, sizeof item, "Item %d", r);
    worksheet_write_string(sales, r, 0, "East", NULL);
    worksheet_write_string(sales, r, 1, item, NULL);
    worksheet_write_number(sales, r, 2, (r * 7) % 23 + 1, NULL);
    worksheet_write_number(sales, r, 3, r * 1.25, money);
  }
  /* A column's total cell shows either a fixed text or a function. Item has neither, so its total
     stays empty. Amount and Share get their cells from the formula given here, which is why the
     loop above writes only four columns. */
  lxw_table_column region = {.header = "Region", .total_string = "Totals"}, item = {.header = "Item"},
                   units = {.header = "Units", .total_function = LXW_TABLE_FUNCTION_SUM},
                   price = {.header = "Price", .total_function = LXW_TABLE_FUNCTION_AVERAGE, .format = money},
                   amount = {.header = "Amount", .formula = "=[@Units]*[@Price]",
                             .total_function = LXW_TABLE_FUNCTION_SUM, .format = money},
                   share = {.header = "Share", .formula = "=[@Amount]/SUM([Amount])",
                            .total_function = LXW_TABLE_FUNCTION_MAX};
  /* The list follows the table's columns from left to right, six for columns 0 to 5, and the null
     ends it. */
  lxw_table_column *columns[] = {&region, &item, &units, &price, &amount, &share, NULL};
  lxw_table_options sales_table = {.name = "Sales", .total_row = LXW_TRUE, .style_type = LXW_TABLE_STYLE_TYPE_MEDIUM,
                                   .style_type_number = 9, .columns = columns};
  /* The range A1:F10 counts the heading and the totals row as well as the eight data rows. */
  check(worksheet_add_table(sales, 0, 0, 9, 5, &sales_table), "table with totals");
  /* Structured references name the table rather than cells. Once calculated, this sum is 8 + 15 +
     22 + 6 + 13 + 20 + 4 + 11 = 99. */
  worksheet_write_formula(sales, 1, 7, "=SUM(Sales[Units])", NULL);
  worksheet_write_formula(sales, 2, 7, "=Sales[[#Totals],[Amount]]", NULL);
  /* #Data leaves out the heading and totals, so two columns of eight filled rows count 16. */
  worksheet_write_formula(sales, 3, 7, "=COUNTA(Sales[[#Data],[Region]:[Item]])", NULL);
  /* #All includes the heading and totals rows, which gives 10. */
  worksheet_write_formula(sales, 4, 7, "=ROWS(Sales[#All])", NULL);

  /* A table without a heading row or a filter button, and one with a space in its column names. */
  for (int r = 0; r < 4; ++r) {
    /* Fills J1:K4 with 1 to 8, starting at row 0 because this table has no heading row. */
    worksheet_write_number(sales, r, 9, r * 2 + 1, NULL);
    worksheet_write_number(sales, r, 10, r * 2 + 2, NULL);
  }
  /* Without a columns list the library gives the columns its default names, and without a heading
     row the whole range is data. */
  lxw_table_options plain = {.name = "Plain", .no_header_row = LXW_TRUE, .no_autofilter = LXW_TRUE};
  check(worksheet_add_table(sales, 0, 9, 3, 10, &plain), "table without heading");
  static const double prices[][2] = {{2.5, 4}, {1.25, 8}, {10, 1}, {0.5, 20}};
  for (int r = 0; r < 4; ++r) {
    /* The first data row is row 1, as this table does have headings in row 0. */
    worksheet_write_number(sales, r + 1, 12, prices[r][0], NULL);
    worksheet_write_number(sales, r + 1, 13, prices[r][1], NULL);
  }
  /* A column name with a space needs its own brackets inside the reference, while Count does not.
     The first row gives 2.5 * 4 = 10, and the prices are such that the other three rows give 10
     too. */
  lxw_table_column unit_price = {.header = "Unit Price"}, count = {.header = "Count"},
                   line_total = {.header = "Line Total", .formula = "=[@[Unit Price]]*[@Count]"};
  lxw_table_column *spaced_columns[] = {&unit_price, &count, &line_total, NULL};
  lxw_table_options spaced = {.name = "Spaced", .style_type = LXW_TABLE_STYLE_TYPE_LIGHT, .style_type_number = 11,
                              .banded_columns = LXW_TRUE, .first_column = LXW_TRUE, .columns = spaced_columns};
  /* The range includes column 14, which no loop fills: its cells come from the Line Total formula. */
  check(worksheet_add_table(sales, 0, 12, 4, 14, &spaced), "table with spaced names");
  close_book(wb, "tables");
}

/* ---- Rich strings -------------------------------------------------------------------------- */
static void rich_strings(void) {
  lxw_workbook *wb = book("rich-strings", 0);
  lxw_worksheet *sheet = workbook_add_worksheet(wb, "Rich");
  worksheet_set_column(sheet, 0, 0, 40, NULL);
  lxw_format *bold = workbook_add_format(wb), *italic = workbook_add_format(wb), *red = workbook_add_format(wb),
             *super = workbook_add_format(wb), *big = workbook_add_format(wb), *centred = workbook_add_format(wb);
  format_set_bold(bold);
  format_set_italic(italic);
  /* One format carries both the colour and the double underline, so a single fragment shows them
     together. */
  format_set_font_color(red, LXW_COLOR_RED);
  format_set_underline(red, LXW_UNDERLINE_DOUBLE);
  format_set_font_script(super, LXW_FONT_SUPERSCRIPT);
  format_set_font_name(big, "Courier New");
  format_set_font_size(big, 16);
  format_set_font_strikeout(big);
  /* Alignment belongs to a cell, not to a piece of text, so this format is passed as the cell
     format further down and never to a fragment. */
  format_set_align(centred, LXW_ALIGN_CENTER);
  /* A null format leaves the fragment in the cell's default font. The library refuses an empty
     fragment and a string of fewer than two fragments. */
  lxw_rich_string_tuple plain1 = {NULL, "a plain start, "}, bold1 = {bold, "bold"}, plain2 = {NULL, " and "},
                        italic1 = {italic, "italic"}, end1 = {NULL, " text"};
  /* The null ends the list, as the call takes no count. */
  lxw_rich_string_tuple *first[] = {&plain1, &bold1, &plain2, &italic1, &end1, NULL};
  check(worksheet_write_rich_string(sheet, 0, 0, first, NULL), "rich string");
  lxw_rich_string_tuple red1 = {red, "red underlined"}, plain3 = {NULL, " first"};
  /* Here the first fragment already has a format, unlike the string above, which begins with plain
     text. */
  lxw_rich_string_tuple *second[] = {&red1, &plain3, NULL};
  check(worksheet_write_rich_string(sheet, 1, 0, second, NULL), "rich string starting formatted");
  lxw_rich_string_tuple e = {NULL, "E = mc"}, two = {super, "2"};
  lxw_rich_string_tuple *third[] = {&e, &two, NULL};
  /* The centring covers the whole cell, while the superscript applies only to the "2". */
  check(worksheet_write_rich_string(sheet, 2, 0, third, centred), "rich string with a cell format");
  /* The library expects UTF-8, written here as byte escapes so that the source stays ASCII. The
     four-byte sequence in the last fragment needs two UTF-16 units, which matters to a reader that
     counts run positions in such units. */
  lxw_rich_string_tuple uni = {big, "\xce\xb1\xce\xb2\xce\xb3 "}, cjk = {bold, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
                        emoji = {NULL, " \xf0\x9f\x98\x80"};
  lxw_rich_string_tuple *fourth[] = {&uni, &cjk, &emoji, NULL};
  check(worksheet_write_rich_string(sheet, 3, 0, fourth, NULL), "rich Unicode string");
  /* Leading and trailing spaces survive in XML only when marked to be preserved. The second
     fragment is a lone space, which still counts as text and is accepted. */
  lxw_rich_string_tuple space = {NULL, "  spaces at both ends "}, tail = {bold, " "};
  lxw_rich_string_tuple *fifth[] = {&space, &tail, NULL};
  check(worksheet_write_rich_string(sheet, 4, 0, fifth, NULL), "rich string of spaces");
  /* The same text plain, and rich text in a note. */
  worksheet_write_string(sheet, 5, 0, "a plain start, bold and italic text", NULL);
  check(worksheet_write_comment(sheet, 0, 1, "a note beside the rich text"), "note");
  close_book(wb, "rich-strings");
}

/* ---- Constant-memory mode: rows written in order, strings inline ---------------------------- */
static void constant_memory(void) {
  /* In this mode the library keeps only the current row and streams finished ones out, so rows
     must be written in rising order; a cell for an earlier row would be lost. */
  lxw_workbook *wb = book("constant-memory", 1);
  lxw_worksheet *rows = workbook_add_worksheet(wb, "Rows");
  lxw_format *date = workbook_add_format(wb), *bold = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd hh:mm");
  format_set_bold(bold);
  worksheet_set_column(rows, 0, 0, 14, NULL);
  static const char *heads[] = {"Text", "Number", "Date", "Formula", "Flag", "Blank"};
  for (int c = 0; c < 6; ++c) worksheet_write_string(rows, 0, c, heads[c], bold);
  /* Freezes the one heading row and no columns. */
  worksheet_freeze_panes(rows, 1, 0);
  for (int r = 1; r <= 2000; ++r) {
    char text[48], formula[32];
    /* Every 50th row, 40 in all, gets text outside ASCII. Both format strings take exactly one
       number, so the argument fits either. */
    snprintf(text, sizeof text, r % 50 == 0 ? "row %d \xc3\xa9\xce\xb1" : "row %d", r);
    snprintf(formula, sizeof formula, "=B%d*2", r + 1);
    worksheet_write_string(rows, r, 0, text, NULL);
    /* Runs from -99.5 in the first data row through 0 at r = 200 to 900 at r = 2000, so negative
       and fractional numbers occur. */
    worksheet_write_number(rows, r, 1, r * 0.5 - 100, NULL);
    /* The remainders keep each field valid: months 1 to 12, days 1 to 28 so that February is never
       exceeded, hours 0 to 23 and minutes 0 to 59. r = 59 gives month 12, day 4, 11:59. */
    lxw_datetime when = {2024, 1 + r % 12, 1 + r % 28, r % 24, r % 60, 0};
    worksheet_write_datetime(rows, r, 2, &when, date);
    /* The stored result repeats the number expression above, doubled, and must change with it: r =
       1 gives -199. */
    worksheet_write_formula_num(rows, r, 3, formula, NULL, (r * 0.5 - 100) * 2);
    worksheet_write_boolean(rows, r, 4, r % 3 == 0, NULL);
    /* The format is what makes this cell exist, since the library ignores a blank without one. */
    worksheet_write_blank(rows, r, 5, bold);
  }
  /* Starts at row 2002, past the last data row 2000, so the rising row order holds. */
  worksheet_merge_range(rows, 2002, 0, 2003, 2, "merged at the end", bold);
  lxw_worksheet *second = workbook_add_worksheet(wb, "Second");
  /* numbers writes row by row from the top, so it also suits the streaming mode. */
  numbers(second, 10, 0, 0);
  /* Row 12 lies below the table, which ends at row 10, and so keeps the order. */
  worksheet_write_url(second, 12, 0, "https://example.com/statements", NULL);
  close_book(wb, "constant-memory");
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fputs("libxlsxwriter OUTDIR IMAGEDIR\n", stderr);
    return 2;
  }
  /* Both must be set before the first workbook is made, because every output and picture path is
     built from them. */
  out_dir = argv[1];
  image_dir = argv[2];
  header_pictures();
  header_picture_gif();
  charts();
  tables();
  rich_strings();
  constant_memory();
  return 0;
}
