var čas: String;
begin čas := 'ž'; end.