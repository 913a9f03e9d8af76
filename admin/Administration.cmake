# sources of this part of the folder
