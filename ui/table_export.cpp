/*
 * Sends a grid model's table text either to the clipboard or to a file chosen through the dialog
 * seam. Saving refuses a model without records before any text is built, reporting it in the log
 * and an error box.
 */
#include "ui/table_export.h"

#include <string>

#include "base/log.h"
#include "base/paths.h"
#include "base/regular_file.h"
#include "base/my_string.h"
#include "ui/grid_model.h"

void copy_table_text(const Tgrid_model& model)
{
    dialog_seam().setClipboardText(model.tableText());
}

void save_table_text(const Tgrid_model& model, const Tfile_dialog& dialog)
{
    const std::string path = dialog_seam().chooseFile(dialog);
    // An empty path means no file was chosen, so nothing is reported.
    if (path.empty())
        return;
    Tmy_string text;
    // Headings and a row of "-" would replace what the file held with nothing.
    if (!model.holdsRecords()) {
        text.printf("Nothing was saved to %s: the table holds no record", path.c_str());
        log_printf("ERROR : %s", text.c_str());
        show_error_box("Save tabular", text.c_str());
        return;
    }
    const std::string table = model.tableText();
    Tfile_read_error error;
    if (!write_file_replacing(path.c_str(), table.data(), table.size(), &error))
        return;
    text.printf("Cannot write the table to %s: %s", path.c_str(), file_write_error_text(error).c_str());
    log_printf("ERROR : %s", text.c_str());
    show_error_box("Save tabular", text.c_str());
}
