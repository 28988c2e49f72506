# The dialog templates by template id, relative to a folder of resources:
# the program's own (resources/) and the Japanese pack's copies
# (langpack/japanese/) hold the same list, so a new window's template is
# added here once.
set(VELMARA_DIALOG_TEMPLATES
  dialogs/100.ui
  dialogs/102.ui
  dialogs/130.ui
  dialogs/131.ui
  dialogs/133.ui
  dialogs/134.ui
  dialogs/135.ui
  dialogs/136.ui
  dialogs/137.ui
  dialogs/138.ui
  dialogs/140.ui
  dialogs/141.ui
  dialogs/142.ui
)
