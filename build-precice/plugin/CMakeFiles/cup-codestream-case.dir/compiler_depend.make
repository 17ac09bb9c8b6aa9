# Empty compiler generated dependencies file for cup-codestream-case.
# This may be replaced when dependencies are built.
