/* Writes the XLSX write benchmark's cells with libxlsxwriter and prints the seconds it took: one
 * sheet of ROWS x 26 cells, a third texts, a third numbers and a third dates with a date format.
 * xlsxwriter_cells OUT [ROWS]  (10,000 rows by default) */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: xlsxwriter_cells OUT [ROWS]\n");
    return 2;
  }
  const int rows = argc > 2 ? atoi(argv[2]) : 10000;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  lxw_workbook* book = workbook_new(argv[1]);
  lxw_worksheet* sheet = workbook_add_worksheet(book, NULL);
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "yyyy-mm-dd");
  char text[64];
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 26; ++c) {
      switch (c % 3) {
      case 0:
        snprintf(text, sizeof text, "Payee %d/%d", r + 1, c + 1);
        worksheet_write_string(sheet, r, c, text, NULL);
        break;
      case 1: worksheet_write_number(sheet, r, c, ((r + 1) * 26 + c + 1) / 100.0, NULL); break;
      default: worksheet_write_number(sheet, r, c, 45000 + (r + 1) % 3000, date); break;
      }
    }
  if (workbook_close(book) != LXW_NO_ERROR) return 1;
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("%.6f\n", (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
  return 0;
}
