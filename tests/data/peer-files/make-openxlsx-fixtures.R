# Writes the R openxlsx fixtures (openxlsx 4.2.5 as Debian packages it), each a workbook that
# openxlsx writes in a form the library once refused:
#   openxlsx-no-strings.xlsx      numbers only: the workbook names a shared-string part that
#                                 openxlsx does not write
#   openxlsx-far-view.xlsx        a frozen pane after 16,359 columns: the view starts at XEF1
#
#   Rscript tests/data/peer-files/make-openxlsx-fixtures.R tests/data/peer-files
library(openxlsx)

args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[1] else "."

wb <- createWorkbook()
addWorksheet(wb, "Numbers")
writeData(wb, "Numbers", matrix(c(1.5, 2, 3, 4.25, -5, 6), nrow = 2), colNames = FALSE)
saveWorkbook(wb, file.path(out, "openxlsx-no-strings.xlsx"), overwrite = TRUE)

wb <- createWorkbook()
addWorksheet(wb, "FarView")
writeData(wb, "FarView", data.frame(Item = c("first", "second"), Amount = c(1.5, 2)))
freezePane(wb, "FarView", firstActiveCol = 16360)
saveWorkbook(wb, file.path(out, "openxlsx-far-view.xlsx"), overwrite = TRUE)
