<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>TTesteCodigoBoleto</name>
    <message>
        <source>Linha Digitável</source>
        <translation>Typeable Line</translation>
    </message>
    <message>
        <source>Código Barra</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>boleto bancário, código de barras</source>
        <translation>bank slip, barcode</translation>
    </message>
    <message>
        <source>boleto bancário, linha digitável</source>
        <translation>bank slip, typeable line</translation>
    </message>
    <message>
        <source>arrecadação, código de barras</source>
        <translation>collection slip, barcode</translation>
    </message>
    <message>
        <source>arrecadação, linha digitável</source>
        <translation>collection slip, typeable line</translation>
    </message>
    <message>
        <source>fora do código: sem posição ou tamanho</source>
        <translation>outside the code: no position or length</translation>
    </message>
    <message>
        <source>fora do código: posições %1 a %2 de %3</source>
        <translation>outside the code: positions %1 to %2 of %3</translation>
    </message>
    <message>
        <source>A posição e o tamanho deste campo caem fora da linha digitável, que tem %1 dígitos.</source>
        <translation>This field's position and length fall outside the typeable line, which has %1 digits.</translation>
    </message>
    <message>
        <source>A posição e o tamanho deste campo caem fora do código de barras, que tem %1 dígitos.</source>
        <translation>This field's position and length fall outside the barcode, which has %1 digits.</translation>
    </message>
    <message>
        <source>Tipo</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Ordem</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Campo</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Descrição Campo</source>
        <translation>Field Description</translation>
    </message>
    <message>
        <source>Posição</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Tamanho</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Valor lido</source>
        <translation>Value read</translation>
    </message>
    <message>
        <source>Cole ou digite a linha digitável (47 ou 48 dígitos) ou o código de barras (44 dígitos) de um boleto, com ou sem pontos e espaços.</source>
        <translation>Paste or type a slip's typeable line (47 or 48 digits) or its barcode (44 digits), with or without dots and blanks.</translation>
    </message>
    <message>
        <source>Código válido: %1.</source>
        <translation>Valid code: %1.</translation>
    </message>
    <message>
        <source>O código não confere:</source>
        <translation>The code does not check:</translation>
    </message>
    <message>
        <source>Segmento:</source>
        <translation>Segment:</translation>
    </message>
    <message>
        <source>Banco:</source>
        <translation>Bank:</translation>
    </message>
    <message>
        <source>Valor de referência:</source>
        <translation>Reference value:</translation>
    </message>
    <message>
        <source>Valor:</source>
        <translation>Amount:</translation>
    </message>
    <message>
        <source>%1 (fator %2)</source>
        <translation>%1 (factor %2)</translation>
    </message>
    <message>
        <source>sem vencimento (fator %1)</source>
        <translation>no due date (factor %1)</translation>
    </message>
    <message>
        <source>O código de barras é desenhado aqui quando o código for válido.</source>
        <translation>The barcode is drawn here once the code is valid.</translation>
    </message>
    <message>
        <source>O código de barras não é desenhado enquanto o código não conferir.</source>
        <translation>The barcode is not drawn while the code does not check.</translation>
    </message>
    <message>
        <source>&amp;Código:</source>
        <translation>&amp;Code:</translation>
    </message>
    <message>
        <source>Linha digitável ou código de barras de um boleto</source>
        <translation>A slip's typeable line or barcode</translation>
    </message>
    <message>
        <source>Os pontos, traços e espaços da linha digitável podem ficar; nada é gravado ao testar.</source>
        <translation>The typeable line's dots, dashes and blanks may stay; testing stores nothing.</translation>
    </message>
    <message>
        <source>Código de barras:</source>
        <translation>Barcode:</translation>
    </message>
    <message>
        <source>Linha digitável:</source>
        <translation>Typeable line:</translation>
    </message>
    <message>
        <source>Vencimento:</source>
        <translation>Due date:</translation>
    </message>
    <message>
        <source>Ca&amp;mpos do tipo e o valor que cada um lê do código:</source>
        <translation>The type's &amp;fields and the value each reads from the code:</translation>
    </message>
</context>
</TS>
